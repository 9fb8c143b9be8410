// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Games, songs and the bytes they hold, in a temporary folder of their own:
// the one fixture the suites build their scenes from.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Creates `path` (and its folders) holding `bytes`.
inline bool writeFile(const QString& path, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes `link` a symbolic link whose text is `text`; the system's reason when
// it cannot, else an empty text. MinGW's std::filesystem has no symbolic links,
// and a Windows without developer mode (or Wine) may refuse them.
inline QString makeSymbolicLink(const QString& text, const QString& link) {
#ifdef Q_OS_WIN
    const std::wstring name = QDir::toNativeSeparators(link).toStdWString();
    if (!::CreateSymbolicLinkW(name.c_str(), QDir::toNativeSeparators(text).toStdWString().c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return qt_error_string(int(::GetLastError()));
    // Wine's CreateSymbolicLinkW says it succeeded and makes nothing.
    if (!QFileInfo(link).isSymLink())
        return QStringLiteral("CreateSymbolicLinkW succeeded but made no link");
    return {};
#else
    std::error_code error;
    std::filesystem::create_symlink(text.toStdString(), QFile::encodeName(link).toStdString(),
                                    error);
    return error ? QString::fromStdString(error.message()) : QString();
#endif
}

// Makes a symbolic link, or skips the test where the system cannot.
#define MAKE_SYMBOLIC_LINK(text, link)                                                             \
    do {                                                                                           \
        const QString refused = makeSymbolicLink(text, link);                                      \
        if (!refused.isEmpty())                                                                    \
            QSKIP(qPrintable(QStringLiteral("this system makes no symbolic links: ") + refused));  \
    } while (false)

// Writes `bytes` over the file at `path` in place, as a tag editor does, and
// puts its modification time back.
inline bool rewriteKeepingTime(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
    // Closed before the time is put back: a FUSE file system (exfat-fuse)
    // may take the written bytes from the kernel's cache only then, and its
    // write would set the time anew after ours.
    if (file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// `size` bytes that differ from `seed` to `seed`, and from any offset of them.
inline QByteArray patterned(qsizetype size, char seed) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

// The bytes of a real MP3 of at least `size` bytes: a short tone, padded
// after its last frame, which players and TagLib take for a longer song.
inline QByteArray mp3Bytes(qsizetype size = 0, char seed = 'a') {
    QFile tone(QStringLiteral(TESSAROON_FIXTURES "/tone.mp3"));
    tone.open(QIODevice::ReadOnly);
    QByteArray bytes = tone.readAll();
    if (bytes.size() < size)
        bytes += patterned(size - bytes.size(), seed);
    return bytes;
}

// The bytes of a small JPEG picture, for a file that is named .mp3 but is not.
inline QByteArray jpegBytes() {
    QFile picture(QStringLiteral(TESSAROON_FIXTURES "/picture.jpg"));
    return picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
}

// What a game's tracks hold when a test does not say otherwise.
inline const QByteArray kOriginalTrack = "the game's own battle music";

// A temporary folder with games (each a folder with soul.exe and a music
// folder) and a folder of songs.
class GameFixture {
public:
    QTemporaryDir dir;

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // The game's folder, ending in the separator.
    QString game(const QString& name = QStringLiteral("orvendel")) const {
        return path(name) + u'/';
    }
    QString music(const QString& gameName = QStringLiteral("orvendel")) const {
        return game(gameName) + QStringLiteral("music/");
    }
    QString track(const QString& name = QStringLiteral("battle.mp3"),
                  const QString& gameName = QStringLiteral("orvendel")) const {
        return music(gameName) + name;
    }

    // Makes a game with the given tracks (by default battle.mp3 holding
    // kOriginalTrack and calm.mp3) and returns its folder.
    QString makeGame(const QString& name = QStringLiteral("orvendel"),
                     std::vector<std::pair<QString, QByteArray>> tracks = {}) {
        if (tracks.empty())
            tracks = {{QStringLiteral("battle.mp3"), kOriginalTrack},
                      {QStringLiteral("calm.mp3"), "calm " + kOriginalTrack}};
        writeFile(game(name) + QStringLiteral("soul.exe"), "MZ");
        for (const auto& [trackName, bytes] : tracks)
            writeFile(track(trackName, name), bytes);
        return game(name);
    }

    // A song the user could choose: `name` in the songs folder holding `bytes`.
    QString song(const QString& name, const QByteArray& bytes) {
        const QString songPath = path(QStringLiteral("songs/") + name);
        writeFile(songPath, bytes);
        return songPath;
    }
    // A real MP3 song of 20,000 bytes that differs by `seed`.
    QString song(char seed) {
        return song(QString(QChar(seed)) + QStringLiteral(".mp3"), mp3Bytes(20000, seed));
    }

    // Every entry of the game's music folder, hidden ones included.
    QStringList musicFolder(const QString& gameName = QStringLiteral("orvendel")) const {
        return QDir(music(gameName))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// Removes a folder and all in it when it goes out of scope, names that are not
// UTF-8 included: QTemporaryDir cannot name those, and would leave them.
class RemovedOnExit {
public:
    explicit RemovedOnExit(QString folder) : m_folder(std::move(folder)) {}
    ~RemovedOnExit() {
        std::error_code ignored;
        std::filesystem::remove_all(QFileInfo(m_folder).filesystemFilePath(), ignored);
    }
    RemovedOnExit(const RemovedOnExit&) = delete;
    RemovedOnExit& operator=(const RemovedOnExit&) = delete;

private:
    QString m_folder;
};

// Every file below `folder`, hidden ones included.
inline QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}
