// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// A module the program loads when first needed (the songs module for music
// not MP3, the player for listening) that cannot be loaded leaves the program
// working without it; the user is told once, on the standard error, in the
// program's own words, which the program's setup gives here. Until it does
// (a suite, a benchmark), the module's name and the loader's reason are
// written as they are.
enum class LoadableModule { Songs, Player };

using ModuleNoticeText = QString (*)(LoadableModule module, const QString& why);

void SetModuleNoticeText(ModuleNoticeText text);
// Writes the notice for `module`, for `why` the loader gave.
void NoticeModuleMissing(LoadableModule module, const QString& why);
