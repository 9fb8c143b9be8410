// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/TrackState.h"

#include "core/FileDigest.h"
#include "platform/LinkText.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <limits>
#include <system_error>

// Reads what is at a path and compares it with recorded content. ReadTrackState describes whatever
// it finds, a link by its text and a regular file by digest and size, while CheckKeptFile starts
// from the content expected and stops at the first mismatch. Both hash through HashOpenFile, so
// `keepGoing` can end either one early.
bool SameContent(const TrackContent& a, const TrackContent& b) {
    // A link never equals a file, whose target is empty.
    if (a.isLink() || b.isLink())
        return a.linkTarget == b.linkTarget;
    return a.sha256 == b.sha256 && a.size == b.size;
}

Result ReadTrackState(const QString& path, TrackState& state,
                      const std::function<bool()>& keepGoing) {
    state = {};
    std::error_code error;
    const std::filesystem::path fsPath = QFileInfo(path).filesystemFilePath();
    // Does not follow links, so a link whose target is gone still counts as existing.
    const auto status = std::filesystem::symlink_status(fsPath, error);
    if (error || !std::filesystem::exists(status))
        return {}; // nothing there
    state.exists = true;
    if (std::filesystem::is_symlink(status)) {
        const auto text = std::filesystem::read_symlink(fsPath, error);
        state.content.linkTarget = error ? QString() : LinkText::fromPath(text);
        // Empty text cannot be kept as a link's content, since isLink would then take it for a
        // file.
        if (state.content.linkTarget.isEmpty())
            return {Failure::TrackUnreadable, QString::fromStdString(error.message()), path};
        return {};
    }
    // Taken before the file is opened, so that comparing it again after hashing covers the whole
    // read.
    const FileIdentity before = IdentityOf(path);
    QFile file;
    QString why;
    if (!before.valid || OpenRegularFile(path, file, std::numeric_limits<qint64>::max(), &why) !=
                             RegularFileOpen::Opened)
        return {Failure::TrackUnreadable, why, path};
    FileDigest digest;
    if (Result hashed = HashOpenFile(file, path, digest, nullptr, keepGoing); !hashed.ok())
        return hashed;
    // Changed while it was read: the digest names no content the file had.
    if (!(IdentityOf(path) == before) || before.size != digest.size)
        return {Failure::TrackUnreadable, QStringLiteral("changed while read"), path};
    // Filled in only after the checks above; a failed read leaves `exists` true but no digest or
    // identity.
    state.identity = before;
    state.content.sha256 = digest.sha256;
    state.content.size = digest.size;
    return {};
}

Result CheckKeptFile(const QString& path, const TrackContent& content,
                     const std::function<bool()>& keepGoing) {
    QFile file;
    QString why;
    // The expected size is the limit, so a larger file is turned away before any hashing.
    switch (OpenRegularFile(path, file, content.size, &why)) {
    case RegularFileOpen::Opened:
        break;
    case RegularFileOpen::Missing:
        return {Failure::KeptFileDamaged, QStringLiteral("missing"), path};
    case RegularFileOpen::NotRegular:
        return {Failure::KeptFileDamaged, QStringLiteral("not a regular file"), path};
    case RegularFileOpen::TooLarge:
        return {Failure::KeptFileDamaged, QStringLiteral("larger than kept"), path};
    case RegularFileOpen::Unreadable:
        return {Failure::KeptFileDamaged, why, path};
    }
    // Larger files are already excluded, so a difference here means too few bytes.
    if (file.size() != content.size)
        return {Failure::KeptFileDamaged, QStringLiteral("smaller than kept"), path};
    FileDigest digest;
    // The limit is given again in case the file grows after the size check. Cancelling says
    // nothing about the file, so it is passed on as it is; other failures count as damage.
    if (Result hashed = HashOpenFile(file, path, digest, nullptr, keepGoing, {}, content.size);
        !hashed.ok())
        return hashed.cancelled() ? hashed : Result{Failure::KeptFileDamaged, hashed.detail, path};
    if (digest.sha256 != content.sha256 || digest.size != content.size)
        return {Failure::KeptFileDamaged, QStringLiteral("other bytes"), path};
    return {};
}
