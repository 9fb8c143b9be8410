// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A PulseAudio server of the suite's own, with one null sink: it consumes
// audio at the pace of a sound card and reports how much it has played, with
// no sound card and no user session. It lives in a private runtime folder, so
// suites running side by side each have their own, and PULSE_SERVER points
// this process (and the players it starts) at it.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#ifdef Q_OS_WIN
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTest>
#endif

class SoundServer {
public:
#ifdef Q_OS_WIN
    // Under Wine the sound server must be there before Wine starts, which
    // reads PULSE_SERVER once: the runner (scripts/test-windows.sh) starts it
    // and names it here. It cannot be stopped from inside.
    SoundServer() {
        if (qEnvironmentVariableIsEmpty("TESSAROON_TEST_SOUND_SERVER"))
            m_error = QStringLiteral("no sound server: scripts/test-windows.sh starts one");
    }
    bool canStop() const {
        return false;
    }
    void stop() {}
    // Qt's Windows audio output converts every stream to the device's format
    // with the system's audio resampler, a Media Foundation transform; Wine 8
    // has one that cannot be set up, and then nothing plays. Tried once, with
    // a sink as the player makes them, and named by Qt's own warning.
    QString cannotPlay() const {
        static const QString reason = [] {
            static QString warning;
            const QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext&, const QString& text) {
                    if (text.contains(QStringLiteral("resampler")))
                        warning = text;
                });
            QAudioFormat format;
            format.setSampleRate(44100);
            format.setChannelCount(2);
            format.setSampleFormat(QAudioFormat::Int16);
            QAudioSink sink(QMediaDevices::defaultAudioOutput(), format);
            QByteArray silence(44100 * 4, '\0');
            QBuffer buffer(&silence);
            buffer.open(QIODevice::ReadOnly);
            sink.start(&buffer);
            QTest::qWait(300);
            sink.stop();
            qInstallMessageHandler(previous);
            return warning.isEmpty()
                       ? QString()
                       : QStringLiteral("Qt's Windows audio output cannot set up this system's "
                                        "resampler (") +
                             warning + u')';
        }();
        return reason;
    }
#else
    SoundServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            m_error = QStringLiteral("pulseaudio is not installed (scripts/install-deps.sh)");
            return;
        }
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its cookie, state and runtime files go to the private folder too.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(
            program,
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-level=error"),
             QStringLiteral("--load=module-null-sink sink_name=tessaroon_test"),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                 socket});
        if (!m_server.waitForStarted(10000)) {
            m_error = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
            return;
        }
        // Ready when it listens; the socket appears once the module is loaded.
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo(socket).exists()) {
            if (m_server.state() != QProcess::Running || waited.elapsed() > 20000) {
                m_error = QStringLiteral("pulseaudio did not open its socket");
                return;
            }
            QThread::msleep(10);
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        // Nothing of ours may fall back to a server of the machine's.
        qputenv("PULSE_CLIENTCONFIG", "/dev/null");
    }

    ~SoundServer() {
        stop();
    }
    bool canStop() const {
        return true;
    }
    QString cannotPlay() const {
        return {};
    }

    // Ends the server, as a sound server that crashes or is restarted.
    void stop() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

#endif
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Empty when the server runs.
    QString error() const {
        return m_error;
    }

private:
#ifndef Q_OS_WIN
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tessaroon-sound-XXXXXX")};
    QProcess m_server;
#endif
    QString m_error;
};
