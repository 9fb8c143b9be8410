// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/GlobalTexts.h"

GlobalTexts& Globals() {
    static GlobalTexts texts;
    return texts;
}

void ReleaseGlobals() {
    GlobalTexts& texts = Globals();
    for (QString* text : {&texts.GameFolder, &texts.Mp3Folder}) {
        if (!text->isNull())
            *text = QString();
    }
}
