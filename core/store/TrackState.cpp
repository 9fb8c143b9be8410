// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/TrackState.h"

#include "core/FileDigest.h"
#include "core/store/GameRecord.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

bool SameContent(const TrackContent& a, const TrackContent& b) {
    if (a.isLink() || b.isLink())
        return a.linkTarget == b.linkTarget;
    return a.sha256 == b.sha256 && a.size == b.size;
}

Result ReadTrackState(const QString& path, TrackState& state,
                      const std::function<bool()>& keepGoing) {
    state = {};
    std::error_code error;
    const std::filesystem::path fsPath = QFileInfo(path).filesystemFilePath();
    const auto status = std::filesystem::symlink_status(fsPath, error);
    if (error || !std::filesystem::exists(status))
        return {}; // nothing there
    state.exists = true;
    if (std::filesystem::is_symlink(status)) {
        const auto text = std::filesystem::read_symlink(fsPath, error);
        state.content.linkTarget = error ? QString() : QFileInfo(text).filePath();
        if (state.content.linkTarget.isEmpty())
            return {Failure::TrackUnreadable, QString::fromStdString(error.message()), path};
        return {};
    }
    if (!std::filesystem::is_regular_file(status))
        return {Failure::TrackUnreadable, {}, path};
    const QDateTime modified = QFileInfo(path).lastModified();
    FileDigest digest;
    if (Result hashed = HashFile(path, digest, nullptr, keepGoing); !hashed.ok())
        return hashed;
    // Changed while it was read: the digest names no content the file had.
    if (QFileInfo(path).lastModified() != modified || QFileInfo(path).size() != digest.size)
        return {Failure::TrackUnreadable, QStringLiteral("changed while read"), path};
    state.modified = modified;
    state.content.sha256 = digest.sha256;
    state.content.size = digest.size;
    return {};
}

bool IsOurs(const TrackContent& now, const KeptTrack& kept) {
    return kept.keeps(now) || kept.wrote(now);
}
