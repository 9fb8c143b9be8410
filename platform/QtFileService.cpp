#include "platform/QtFileService.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

bool QtFileService::fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool QtFileService::deleteFile(const QString& path) {
    return QFile::remove(path);
}

QString QtFileService::startSearch(FileSearch& search, const QString& pattern) {
    const QString portable = QDir::fromNativeSeparators(pattern);
    const qsizetype cut = portable.lastIndexOf(u'/');
    const QString folder = cut < 0 ? QStringLiteral(".") : portable.left(cut + 1);
    const QString wildcard = portable.mid(cut + 1);

    // Regular files only, matched without regard to letter case, as a game's
    // BATTLE.MP3 is as much a track as battle.mp3.
    QDir dir(folder);
    search.names = dir.entryList({wildcard}, QDir::Files, QDir::NoSort);

    // Ordered as a file manager lists them: letter case ignored, runs of digits
    // compared as numbers (track2 before track10).
    // Qt collates the C locale by code point, ignoring numeric mode; a plain
    // English collation stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(search.names.begin(), search.names.end(),
                     [&collator](const QString& a, const QString& b) {
                         const int order = collator.compare(a, b);
                         return order != 0 ? order < 0 : a < b;
                     });
    search.next = 0;
    return continueSearch(search);
}

QString QtFileService::continueSearch(FileSearch& search) {
    if (search.next >= search.names.size())
        return QStringLiteral("");
    return search.names.at(search.next++);
}

void QtFileService::releaseSearch(FileSearch& search) {
    search.names.clear();
    search.next = 0;
}
