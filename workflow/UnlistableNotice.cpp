// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/UnlistableNotice.h"

#include "platform/FileService.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"

// Turns the shortfalls of a folder listing into message boxes, and shows none when the listing
// succeeded and the count is zero.
void ReportUnlistableNames(UserInterfaceService& ui, int count) {
    if (count > 0)
        ui.messageBox(Texts::unlistableNames(count), MessageKind::Notice, Texts::kNoticeTitle);
}

void ReportListingGaps(UserInterfaceService& ui, const FileListing& listing) {
    if (!listing.result.ok())
        ui.messageBox(Texts::reason(listing.result), MessageKind::Error, Texts::kErrorTitle);
    // Runs after a failed listing too: with a count above 0 the user gets both messages, the error
    // first.
    ReportUnlistableNames(ui, listing.unlistable);
}
