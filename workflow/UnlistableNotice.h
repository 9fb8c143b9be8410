// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class UserInterfaceService;

// Tells the user once, after a listing, how many matching files could not be
// listed because their names are not UTF-8.
void ReportUnlistableNames(UserInterfaceService& ui, int count);
