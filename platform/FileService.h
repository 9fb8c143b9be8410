// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The state of one wildcard search. It belongs to the handler run that started
// it and holds the names still to be returned.
struct FileSearch {
    QStringList names;
    qsizetype next = 0;
    // Matching files whose names are not valid UTF-8: a QString cannot carry
    // them, so they are counted instead of listed.
    int unlistableNames = 0;
};

// File-system commands the handlers call.
class FileService {
public:
    virtual ~FileService() = default;

    // True when `path` names a regular file, or a link to one.
    virtual bool fileExists(const QString& path) = 0;

    // The name under which `folder` holds an entry called `name` when letter
    // case is ignored, as the game's own system does. The exact spelling wins
    // when several entries match; the empty text when none does.
    virtual QString entryNameIgnoringCase(const QString& folder, const QString& name) = 0;

    // `pattern` is a folder path followed by a wildcard name such as "*.mp3".
    // Returns the first matching file name without its folder, or the empty
    // text when nothing matches.
    virtual QString startSearch(FileSearch& search, const QString& pattern) = 0;

    // The next matching name; the empty text once every name was returned.
    virtual QString continueSearch(FileSearch& search) = 0;

    // Frees the search; also valid on a search that was never started.
    virtual void releaseSearch(FileSearch& search) = 0;
};

// Releases a search on every way out of the scope that owns it.
class ScopedFileSearch {
public:
    explicit ScopedFileSearch(FileService& files) : m_files(files) {}
    ~ScopedFileSearch() { m_files.releaseSearch(m_search); }
    ScopedFileSearch(const ScopedFileSearch&) = delete;
    ScopedFileSearch& operator=(const ScopedFileSearch&) = delete;

    QString start(const QString& pattern) { return m_files.startSearch(m_search, pattern); }
    QString next() { return m_files.continueSearch(m_search); }
    // How many matching names the search could not return (see FileSearch).
    int unlistableNames() const { return m_search.unlistableNames; }

private:
    FileService& m_files;
    FileSearch m_search;
};
