// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The safe copier: whole or not at all, links, owner and mode.

#include "platform/LazyAudioService.h"
#include "platform/QtFileService.h"
#include "platform/QtUserInterfaceService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
std::vector<std::pair<std::int64_t, std::int64_t>>
copyWithReports(const QString& source, const QString& target, Result& result) {
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    SafeFileCopier copier;
    result =
        copier.copyReplacing(source, target, [&reports](std::int64_t total, std::int64_t done) {
            reports.emplace_back(total, done);
            return Progress::Continue;
        });
    return reports;
}
} // namespace

class FileCopierTest : public QObject {
    Q_OBJECT

private slots:
    void copyReplacesWholeFileWithRisingReports();
    void copyOfEmptyFileReportsOnce();
    void copyKeepsTargetPermissions();
    void copyFailuresLeaveTargetAlone_data();
    void copyFailuresLeaveTargetAlone();
    void copyAcrossFileSystems();
    void copyReplacesLinksByName_data();
    void copyReplacesLinksByName();
    void copyKeepsOwnerAndMode();
    void copyRefusesOverlongPath();
    void linkReplacingMakesTheLink();

private:
    QTemporaryDir m_dir;
};

void FileCopierTest::copyReplacesWholeFileWithRisingReports() {
    QByteArray content(9 * 1024 * 1024 + 123, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    const QString source = m_dir.path() + QStringLiteral("/big/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/big/music/battle.mp3");
    writeFile(source, content);
    writeFile(target, "old track");

    Result result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(target), content);
    QVERIFY(reports.size() >= 3); // one before the first byte, then every 4 MiB
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(content.size()), std::int64_t(0)));
    QCOMPARE(reports.back().second, std::int64_t(content.size()));
    for (size_t i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].second > reports[i - 1].second);
    QCOMPARE(QDir(m_dir.path() + QStringLiteral("/big/music")).entryList(QDir::Files),
             QStringList{QStringLiteral("battle.mp3")});
}

void FileCopierTest::copyOfEmptyFileReportsOnce() {
    const QString source = m_dir.path() + QStringLiteral("/empty-copy/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/empty-copy/battle.mp3");
    writeFile(source);
    writeFile(target, "old track");
    Result result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY(result.ok());
    QCOMPARE(QFileInfo(target).size(), 0);
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(0), std::int64_t(0)));
}

void FileCopierTest::copyKeepsTargetPermissions() {
    const QString source = m_dir.path() + QStringLiteral("/perm/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/perm/battle.mp3");
    writeFile(source, "new");
    writeFile(target, "old");
    // Private to its owner, unlike a new file's default.
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QVERIFY(QFile::setPermissions(target, mode));
    Result result;
    copyWithReports(source, target, result);
    QVERIFY(result.ok());
    QCOMPARE(QFile::permissions(target), mode);
}

void FileCopierTest::copyFailuresLeaveTargetAlone_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("failure");

    const QString base = m_dir.path() + QStringLiteral("/fail/");
    writeFile(base + QStringLiteral("new.mp3"), "new");
    writeFile(base + QStringLiteral("music/battle.mp3"), "old track");
    QDir().mkpath(base + QStringLiteral("music/folder.mp3"));
    QDir().mkpath(base + QStringLiteral("a-folder.mp3"));

    QTest::newRow("missing source")
        << base + QStringLiteral("gone.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(Failure::SourceUnreadable);
    QTest::newRow("source is a folder")
        << base + QStringLiteral("a-folder.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(Failure::SourceUnreadable);
    QTest::newRow("target folder missing")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("nomusic/battle.mp3")
        << int(Failure::TargetFolderMissing);
    QTest::newRow("target is a folder")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("music/folder.mp3")
        << int(Failure::TargetIsFolder);
}

void FileCopierTest::copyFailuresLeaveTargetAlone() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, failure);
    const QStringList before = QDir(QFileInfo(target).absolutePath()).entryList();
    const bool wasFile = QFileInfo(target).isFile();
    const QByteArray old = readFile(target);

    Result result;
    copyWithReports(source, target, result);
    QCOMPARE(int(result.failure), failure);
    if (wasFile)
        QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(), before);
}

void FileCopierTest::copyAcrossFileSystems() {
    // A RAM-backed folder sits on another file system than the temporary folder,
    // where the kernel may refuse the fast copy call.
    QTemporaryDir ram(QStringLiteral("/dev/shm/tessaroon-XXXXXX"));
    if (!ram.isValid())
        QSKIP("no /dev/shm here");
    const QByteArray content(5 * 1024 * 1024, 'm');
    const QString source = m_dir.path() + QStringLiteral("/cross/new.mp3");
    writeFile(source, content);
    writeFile(ram.path() + QStringLiteral("/battle.mp3"), "old");
    Result result;
    copyWithReports(source, ram.path() + QStringLiteral("/battle.mp3"), result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(ram.path() + QStringLiteral("/battle.mp3")), content);
}

void FileCopierTest::copyReplacesLinksByName_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file outside the game") << QStringLiteral("absolute");
    QTest::newRow("relative link") << QStringLiteral("relative");
    QTest::newRow("hard link") << QStringLiteral("hard");
}

void FileCopierTest::copyReplacesLinksByName() {
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString library = root.filePath(QStringLiteral("library/favourite.mp3"));
    const QString music = root.filePath(QStringLiteral("game/music/"));
    const QString track = music + QStringLiteral("battle.mp3");
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(library, "the user's own song"));
    QVERIFY(writeFile(source, "the new song"));
    QVERIFY(QDir().mkpath(music));
    const QByteArray trackBytes = QFile::encodeName(track);
    if (kind == u"absolute")
        QVERIFY(QFile::link(library, track));
    else if (kind == u"relative")
        QCOMPARE(::symlink("../../library/favourite.mp3", trackBytes.constData()), 0);
    else
        QCOMPARE(::link(QFile::encodeName(library).constData(), trackBytes.constData()), 0);

    Result result;
    copyWithReports(source, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(library), QByteArray("the user's own song"));
    QVERIFY(!QFileInfo(track).isSymLink());
    QCOMPARE(readFile(track), QByteArray("the new song"));
    QCOMPARE(QDir(music).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("battle.mp3")});
}

void FileCopierTest::copyKeepsOwnerAndMode() {
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(track, "old"));
    QVERIFY(writeFile(source, "new"));
    const QByteArray path = QFile::encodeName(track);
    QCOMPARE(::chmod(path.constData(), 0444), 0); // read-only for everybody
    const bool canChown = ::chown(path.constData(), 4321, 4321) == 0;

    Result result;
    copyWithReports(source, track, result);
    struct stat after {};
    QCOMPARE(::stat(path.constData(), &after), 0);
    if (::geteuid() == 0) {
        // Root may write a read-only file: the game's owner and mode stay.
        QVERIFY2(result.ok(), qPrintable(result.detail));
        QCOMPARE(readFile(track), QByteArray("new"));
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
        if (canChown) {
            QCOMPARE(after.st_uid, uid_t(4321));
            QCOMPARE(after.st_gid, gid_t(4321));
        }
    } else {
        QCOMPARE(int(result.failure), int(Failure::TargetReadOnly));
        QCOMPARE(readFile(track), QByteArray("old"));
    }
}

void FileCopierTest::copyRefusesOverlongPath() {
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(source, "new"));
    const QString track = root.filePath(QString(300, u'a') + QStringLiteral(".mp3"));
    Result result;
    copyWithReports(source, track, result);
    QCOMPARE(int(result.failure), int(Failure::PathTooLong));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("new.mp3")});
}

void FileCopierTest::linkReplacingMakesTheLink() {
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    QVERIFY(writeFile(track, "a replacement"));
    SafeFileCopier copier;
    const Result result = copier.linkReplacing(QStringLiteral("../shared/battle.mp3"), track);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QVERIFY(QFileInfo(track).isSymLink());
    char text[256] = {};
    QVERIFY(::readlink(QFile::encodeName(track).constData(), text, sizeof text - 1) > 0);
    QCOMPARE(QByteArray(text), QByteArray("../shared/battle.mp3"));
    QCOMPARE(QDir(root.path())
                 .entryList(QDir::System | QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("battle.mp3")});
}

QTEST_MAIN(FileCopierTest)
#include "test_file_copier.moc"
