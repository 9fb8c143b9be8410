// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// Puts a menu entry and its icon in the user's data folder from copies built into the program, and
// takes them away again. install opens both resources before it writes anything, then writes the
// icon ahead of the entry, so a failed icon leaves no new entry naming it. The resource call
// stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void registerDesktopFiles() {
    Q_INIT_RESOURCE(desktop);
}

namespace DesktopEntry {

namespace {
QString dataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

Result unwritable(const QString& path, const QString& why) {
    return {Failure::DesktopEntryUnwritable, why, path};
}

Result writeWhole(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return unwritable(QFileInfo(path).absolutePath(), QStringLiteral("cannot make the folder"));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves an earlier file at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return unwritable(path, file.errorString());
    return {};
}
} // namespace

QString entryPath() {
    return dataHome() + QStringLiteral("/applications/tessaroon.desktop");
}

QString iconPath() {
    return dataHome() + QStringLiteral("/icons/hicolor/256x256/apps/tessaroon.png");
}

QString execArgument(const QString& path) {
    QString quoted;
    // For example, /opt/a$b 5% becomes "/opt/a\\$b 5%%", outer quotes included.
    for (const QChar c : path) {
        // Inside double quotes these are escaped with a backslash; the
        // backslash itself is then escaped once more as a string value.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");
        // A percent sign would be read as a field code.
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    return u'"' + quoted + u'"';
}

Result install(const QString& program) {
    registerDesktopFiles();
    QFile icon(QStringLiteral(":/desktop/tessaroon.png"));
    QFile entry(QStringLiteral(":/desktop/tessaroon.desktop"));
    if (!icon.open(QIODevice::ReadOnly) || !entry.open(QIODevice::ReadOnly))
        return unwritable(entryPath(), QStringLiteral("no desktop entry in this build"));
    if (Result written = writeWhole(iconPath(), icon.readAll()); !written.ok())
        return written;
    QStringList lines;
    // The split keeps the empty piece after a final newline, so the join puts that newline back.
    // An Exec line is replaced whole, with any arguments the template gave it.
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(QStringLiteral("Exec=")))
            lines << QStringLiteral("Exec=") + execArgument(program);
        else if (line.startsWith(QStringLiteral("Icon=")))
            lines << QStringLiteral("Icon=") + iconPath();
        else
            lines << line;
    }
    return writeWhole(entryPath(), lines.join(u'\n').toUtf8());
}

Result remove(bool& removed) {
    // Read from the entry alone and before deleting, so a leftover icon is still removed while
    // this stays false.
    removed = QFileInfo::exists(entryPath());
    for (const QString& path : {entryPath(), iconPath()})
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return unwritable(path, QStringLiteral("cannot remove"));
    return {};
}

} // namespace DesktopEntry
