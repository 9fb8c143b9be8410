// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class UserInterfaceService;
struct FileListing;

// Tells the user once, after a listing, how many matching files could not be
// listed because their names are not UTF-8.
void ReportUnlistableNames(UserInterfaceService& ui, int count);

// Tells the user what a listing left out: that the folder could not be read
// through (an error), or how many names are not UTF-8.
void ReportListingGaps(UserInterfaceService& ui, const FileListing& listing);
