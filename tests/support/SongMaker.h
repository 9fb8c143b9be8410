// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The ffmpeg the tests make their songs with. There is no Windows one among
// the program's libraries (FFmpeg is built for Windows without its programs);
// under Wine, which starts a Linux program like any other, the machine's own
// is used, given the files' Unix names.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace SongMaker {

#ifdef Q_OS_WIN
// Wine's own call for the Unix name of a file; absent on Windows itself.
using UnixNameCall = char*(CDECL*)(LPCWSTR);
inline UnixNameCall unixNameCall() {
    // Through void (*)(), the one function type every other casts to quietly.
    static const auto call = reinterpret_cast<UnixNameCall>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return call;
}
inline const QString kWineHostFfmpeg = QStringLiteral("Z:/usr/bin/ffmpeg");
#endif

// The program to start, or empty where there is none.
inline QString program() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
#ifdef Q_OS_WIN
    if (found.isEmpty() && unixNameCall() && QFileInfo(kWineHostFfmpeg).isFile())
        return kWineHostFfmpeg;
#endif
    return found;
}

// `path` as the program found above names it.
inline QString fileArgument(const QString& path) {
#ifdef Q_OS_WIN
    if (program() == kWineHostFfmpeg) {
        // Wine finds the name with the system's separators only.
        const std::wstring native =
            QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
        if (char* unix = unixNameCall()(native.c_str())) {
            const QString name = QString::fromLocal8Bit(unix);
            HeapFree(GetProcessHeap(), 0, unix);
            return name;
        }
    }
#endif
    return path;
}

// Runs the program with "-loglevel error -y", `args` (files named through
// fileArgument) and `output`; returns what it complained of, empty when it
// made the song.
inline QString make(const QStringList& args, const QString& output) {
    const QString ffmpeg = program();
    if (ffmpeg.isEmpty())
        return QStringLiteral("ffmpeg is not installed (scripts/install-deps.sh)");
    const QStringList all =
        QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
        args + QStringList{fileArgument(output)};
#ifdef Q_OS_WIN
    if (ffmpeg == kWineHostFfmpeg) {
        // Wine hands a Linux program's start to a stub, whose end says
        // nothing of the program's: a shell leaves its exit code in a file
        // beside the song, written last.
        const QString done = output + QStringLiteral(".exit");
        QFile::remove(done);
        QStringList shell{QStringLiteral("-c"),
                          QStringLiteral("/usr/bin/ffmpeg \"$@\"; echo $? > \"$0.part\"; "
                                         "mv \"$0.part\" \"$0\""),
                          fileArgument(done)};
        shell += all;
        QString line = QStringLiteral("Z:/bin/sh");
        for (QString arg : std::as_const(shell))
            line += QStringLiteral(" \"%1\"").arg(arg.replace(u'"', QStringLiteral("\\\"")));
        std::wstring command = line.toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            return QStringLiteral("ffmpeg did not start");
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        for (int waited = 0; waited < 600 && !QFileInfo::exists(done); ++waited)
            Sleep(100);
        QFile code(done);
        const QByteArray exit = code.open(QIODevice::ReadOnly) ? code.readAll().trimmed() : "none";
        code.close();
        QFile::remove(done);
        return exit == "0"
                   ? QString()
                   : QStringLiteral("ffmpeg failed (exit %1)").arg(QString::fromLatin1(exit));
    }
#endif
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, all);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

} // namespace SongMaker
