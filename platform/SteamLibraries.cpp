// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SteamLibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <optional>

namespace {
// Reads Valve's key/value text. Written by hand: it is a few lines, and no
// library we already use reads it.
class VdfReader {
public:
    explicit VdfReader(const QByteArray& text) : m_text(text) {}

    // Every value of a "path" key, or nothing when the text is not whole.
    std::optional<QStringList> paths() {
        QStringList found;
        int depth = 0;
        std::optional<QByteArray> key; // a key waiting for its value or block
        while (skipSpaceAndComments()) {
            const char c = m_text.at(m_at);
            if (c == '{') {
                ++m_at;
                if (!key)
                    return std::nullopt; // a block needs a name
                key.reset();
                ++depth;
            } else if (c == '}') {
                ++m_at;
                if (key || depth == 0)
                    return std::nullopt;
                --depth;
            } else if (c == '"') {
                const std::optional<QByteArray> text = quoted();
                if (!text)
                    return std::nullopt;
                if (!key) {
                    key = *text;
                } else {
                    if (key->compare("path", Qt::CaseInsensitive) == 0)
                        found << QString::fromUtf8(*text);
                    key.reset();
                }
            } else {
                return std::nullopt;
            }
        }
        if (depth != 0 || key)
            return std::nullopt;
        return found;
    }

private:
    bool skipSpaceAndComments() {
        while (m_at < m_text.size()) {
            const char c = m_text.at(m_at);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_at;
            } else if (c == '/' && m_at + 1 < m_text.size() && m_text.at(m_at + 1) == '/') {
                while (m_at < m_text.size() && m_text.at(m_at) != '\n')
                    ++m_at;
            } else {
                return true;
            }
        }
        return false;
    }

    std::optional<QByteArray> quoted() {
        QByteArray text;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            char c = m_text.at(m_at);
            if (c == '"') {
                ++m_at;
                return text;
            }
            if (c == '\\' && m_at + 1 < m_text.size()) {
                c = m_text.at(++m_at);
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            text += c;
        }
        return std::nullopt;
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
};
} // namespace

QStringList ParseLibraryFolderPaths(const QByteArray& vdf) {
    return VdfReader(vdf).paths().value_or(QStringList{});
}

QStringList SteamFolders([[maybe_unused]] const QString& home) {
#ifdef Q_OS_WIN
    // Steam writes where it is installed, with forward slashes, at every start.
    const QSettings steam(QStringLiteral("HKEY_CURRENT_USER\\Software\\Valve\\Steam"),
                          QSettings::NativeFormat);
    const QString path = steam.value(QStringLiteral("SteamPath")).toString();
    if (path.isEmpty())
        return {};
    return {QDir::cleanPath(QDir::fromNativeSeparators(path))};
#else
    const QDir homeFolder(home);
    QStringList folders;
    for (const char* folder : {".local/share/Steam", ".steam/steam",
                               ".var/app/com.valvesoftware.Steam/.local/share/Steam"})
        folders << homeFolder.filePath(QString::fromLatin1(folder));
    return folders;
#endif
}

QStringList SteamLibraryFolders(const QString& home) {
    QStringList libraries;
    // Looked up in a set: a file at the cap holds some 280,000 paths, and a
    // list's contains() made that 280,000 squared on the window's thread.
    QSet<QString> listed;
    for (const QString& steam : SteamFolders(home)) {
        const QString path = steam + QStringLiteral("/steamapps/libraryfolders.vdf");
        // A regular file only: opening a FIFO waits for a writer, and a link to
        // a device such as /dev/zero never ends. A real one is a few
        // kilobytes; no more than the cap is read, and a larger one is none.
        constexpr qint64 kCap = 4 * 1024 * 1024;
        QFile vdf(path);
        if (!QFileInfo(path).isFile() || !vdf.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = vdf.read(kCap + 1);
        if (text.size() > kCap)
            continue;
        for (const QString& path : ParseLibraryFolderPaths(text)) {
            const QString clean = QDir::cleanPath(path);
            if (!path.isEmpty() && !listed.contains(clean)) {
                listed.insert(clean);
                libraries << clean;
            }
        }
    }
    return libraries;
}
