// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileService.h"

// Answers questions about files and lists folders; it declares no fields, so one call here leaves
// nothing in the object for the next.
class QtFileService final : public FileService {
public:
    bool fileExists(const QString& path) override;
    QString entryNameIgnoringCase(const QString& folder, const QString& name) override;
    FileListing listFiles(const QString& folder, const QString& wildcard,
                          ListingOrder order) override;
};
