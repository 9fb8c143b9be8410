// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SongDecoder.h"

#include "platform/ModuleNotice.h"
#include "platform/songs/SongModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <mutex>

#ifndef TESSAROON_SONGS_MODULE_DIR
#define TESSAROON_SONGS_MODULE_DIR "."
#endif

namespace {
#ifdef TESSAROON_HAVE_FFMPEG
// Where the module is looked for: where the player module is, and beside the
// program. Known only once the application object is made.
QStringList moduleCandidates() {
    if (!QCoreApplication::instance())
        return {};
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("tessaroon_songs");
    return {programFolder.filePath(QStringLiteral(TESSAROON_SONGS_MODULE_DIR "/") + name),
            programFolder.filePath(name)};
}

// Said once in a run, whichever way the module is found missing: every song
// not an MP3 is then refused as not music.
void sayModuleMissing(const QString& why) {
    static std::once_flag said;
    std::call_once(said, [&] { NoticeModuleMissing(LoadableModule::Songs, why); });
}

// Whether a file of the module's name is there, as QLibrary would name it,
// without loading it: loading brings FFmpeg's libraries, which an MP3 never
// needs.
bool moduleIsThere() {
    for (const QString& candidate : moduleCandidates()) {
        const QFileInfo where(candidate);
        for (const QString& file :
             {QStringLiteral("lib%1.so"), QStringLiteral("%1.dll"), QStringLiteral("lib%1.dylib")})
            if (QFileInfo(where.dir().filePath(file.arg(where.fileName()))).isFile())
                return true;
    }
    if (QCoreApplication::instance())
        sayModuleMissing(QStringLiteral("not in ") + moduleCandidates().join(QStringLiteral(", ")));
    return false;
}
#endif

// The module, loaded once by whichever thread asks first, and kept to the end
// of the process: its code is what every later call runs. Null where this
// build has none or it cannot be loaded. A question asked before the
// application object is made (a static initialiser's) is answered without
// looking, and asked again later.
const SongModuleFunctions* songModule() {
#ifdef TESSAROON_HAVE_FFMPEG
    static std::mutex lock;
    static bool tried = false;
    static const SongModuleFunctions* functions = nullptr;
    const std::lock_guard<std::mutex> guard(lock);
    if (tried || !QCoreApplication::instance())
        return functions;
    tried = true;
    QStringList errors;
    for (const QString& path : moduleCandidates()) {
        QLibrary module(path);
        if (const auto entry =
                reinterpret_cast<SongModuleFunction>(module.resolve(kSongModuleSymbol))) {
            functions = entry();
            return functions;
        }
        errors << module.errorString();
    }
    sayModuleMissing(errors.join(QStringLiteral("; ")));
    return functions;
#else
    return nullptr;
#endif
}

Result missing(const QString& path) {
    // Built without FFmpeg's libraries, or its module is not beside it: only
    // MP3 can be read, by the rest of the program.
    return {Failure::NotMp3, {}, path};
}
} // namespace

bool SongDecoder::available() {
#ifdef TESSAROON_HAVE_FFMPEG
    return moduleIsThere();
#else
    return false;
#endif
}

Result SongDecoder::probe(const QString& path, SongFormat& format) {
    const SongModuleFunctions* module = songModule();
    return module ? module->probe(path, format) : missing(path);
}

Result SongDecoder::decode(const QString& path, int sampleRate, int channels,
                           const SampleSink& take, const Progress& keepGoing) {
    const SongModuleFunctions* module = songModule();
    return module ? module->decode(path, sampleRate, channels, take, keepGoing) : missing(path);
}
