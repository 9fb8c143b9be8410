// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ModuleNotice.h"

#include "platform/Console.h"

#include <atomic>

namespace {
// Writes the notice of a module that did not load, worded by a replaceable function held here, or
// by plainText while that pointer is null.
std::atomic<ModuleNoticeText> g_text = nullptr;

QString plainText(LoadableModule module, const QString& why) {
    const QString name = module == LoadableModule::Songs ? QStringLiteral("tessaroon_songs")
                                                         : QStringLiteral("tessaroon_audio");
    return name + QStringLiteral(": ") + why;
}
} // namespace

void SetModuleNoticeText(ModuleNoticeText text) {
    g_text = text;
}

void NoticeModuleMissing(LoadableModule module, const QString& why) {
    // Read once, so the null test and the call use the same pointer even if another thread sets it
    // meanwhile.
    const ModuleNoticeText text = g_text;
    Console::writeLine(stderr,
                       QStringLiteral("tessaroon: ") + (text ? text : plainText)(module, why));
}
