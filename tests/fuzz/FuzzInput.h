// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every fuzz target shares: an application object (the songs module is
// found beside the program, the temporary folder through Qt) and a file to
// hand the readers that take a path.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzInput {
inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Made once for the process, kept to its end: libFuzzer never returns.
inline void startApplication(int* argc, char*** argv) {
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
}

// The input as a file named `name` in a folder of this process's own; the
// same file every run, written over.
inline QString asFile(const QByteArray& input, const QString& name) {
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/tessaroon-fuzz-") +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    const QString path = folder + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        std::abort(); // the fuzzer's own fault, not a finding in the code
    return path;
}
} // namespace FuzzInput
