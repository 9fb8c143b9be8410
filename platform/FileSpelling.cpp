// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileSpelling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <windows.h>

#include <string>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(u'\\');
}

QString cleanedAbsolute(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

#ifndef Q_OS_WIN
bool entryExists(const QString& path) {
    struct stat facts {};
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0;
}

// The name in other letters' case: upper case, or lower case for a name that
// is upper case already. The name itself when no letter of it has a case.
QString otherCase(const QString& name) {
    const QString upper = name.toUpper();
    return upper != name ? upper : name.toLower();
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}
#endif

} // namespace

QString ListedSpelling(const QString& folder, const QString& name, bool* several) {
    if (several)
        *several = false;
    if (!isPlainName(name))
        return {};
#ifdef Q_OS_WIN
    // Asked for one name, the system finds it in any letter case and answers
    // with the name as the volume holds it. No wildcard is a name.
    if (name.contains(u'*') || name.contains(u'?'))
        return {};
    const std::wstring path = WindowsSystemPath(folder + u'/' + name);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    ::FindClose(search);
    return QString::fromWCharArray(found.cFileName);
#else
    // Two looks answer most folders: a name that exists while its other-case
    // spelling does not is on a volume that tells case apart, where the name
    // is its own spelling. Only where both open something is the folder read.
    if (entryExists(joined(folder, name))) {
        const QString other = otherCase(name);
        if (other == name || !entryExists(joined(folder, other)))
            return name;
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString found;
    int matches = 0;
    bool exact = false;
    while (const dirent* entry = ::readdir(dir)) {
        utf8.resetState();
        const QString text = utf8.decode(QByteArrayView(entry->d_name));
        if (utf8.hasError() || text.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (text == name) {
            exact = true;
            break;
        }
        ++matches;
        if (found.isEmpty() || text < found)
            found = text;
    }
    ::closedir(dir);
    if (exact)
        return name;
    if (several)
        *several = matches > 1;
    return found;
#endif
}

QString FinalFolderPath(const QString& folder) {
#ifdef Q_OS_WIN
    // The handle's final path is the volume's own: its letter case, its drive
    // (not a letter mapped onto a folder of it), long names for short ones.
    HANDLE handle = ::CreateFileW(WindowsSystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return cleanedAbsolute(folder);
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= buffer.size()) {
        buffer.assign(length + 1, L'\0');
        length = ::GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    ::CloseHandle(handle);
    // A volume without a drive letter has no DOS path to give.
    if (length == 0 || length >= buffer.size())
        return cleanedAbsolute(folder);
    QString path = QString::fromWCharArray(buffer.data(), qsizetype(length));
    if (path.startsWith(QStringLiteral("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QStringLiteral("\\\\?\\")))
        path = path.mid(4);
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
#else
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return cleanedAbsolute(folder);
    QString spelled;
    for (const QString& part : canonical.split(u'/', Qt::SkipEmptyParts)) {
        const QString parent = spelled.isEmpty() ? QStringLiteral("/") : spelled;
        const QString listed = ListedSpelling(parent, part);
        spelled += u'/' + (listed.isEmpty() ? part : listed);
    }
    return spelled.isEmpty() ? QStringLiteral("/") : spelled;
#endif
}
