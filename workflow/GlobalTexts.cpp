/*
 * Keeps one shared set of texts, built on first use; releasing nulls four strings, and the set
 * stays usable.
 */
#include "workflow/GlobalTexts.h"

GlobalTexts& Globals() {
    static GlobalTexts texts;
    return texts;
}

void ReleaseGlobals() {
    GlobalTexts& texts = Globals();
    for (QString* text :
         {&texts.GameFolder, &texts.Mp3Folder, &texts.FoundMp3Name, &texts.FoundTrackName}) {
        if (!text->isNull())
            *text = QString();
    }
}
