#include "workflow/PreviewPlayback.h"

#include "app/GlobalTexts.h"
#include "platform/AudioService.h"
#include "workflow/PathText.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkflowContext.h"

// None of these checks its input: a path that does not play simply stays
// silent, which is all a preview needs.

void PreviewGameTrack(const WorkflowContext& context) {
    const QChar separator = PathSeparator();
    // The folder already ends in a separator; the doubled one names the same file.
    const QString track = context.globals.GameFolder + separator + QStringLiteral("music") +
                          separator + context.controls.chosenTrack();
    context.services.audio.play(track, kPreviewPlayCount);
}

void PreviewListedMp3(const WorkflowContext& context) {
    const int row = context.controls.currentMp3Row();
    context.services.audio.play(context.controls.mp3RowText(row), kPreviewPlayCount);
}

void StopPreview(const WorkflowContext& context) {
    context.services.audio.stop();
}
