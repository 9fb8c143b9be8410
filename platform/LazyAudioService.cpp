// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/LazyAudioService.h"

#include "platform/ModuleNotice.h"
#include "platform/player/AudioModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#ifndef TESSAROON_AUDIO_MODULE_DIR
#define TESSAROON_AUDIO_MODULE_DIR "."
#endif

LazyAudioService::LazyAudioService(QStringList modulePaths)
    : m_modulePaths(std::move(modulePaths)) {}

// The module stays loaded to the end of the process: the service's code lives
// in it, and unloading a library that started the sound server client's threads is unsafe.
LazyAudioService::~LazyAudioService() = default;

QStringList LazyAudioService::defaultModulePaths() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("tessaroon_audio");
    return {programFolder.filePath(QStringLiteral(TESSAROON_AUDIO_MODULE_DIR "/") + name),
            programFolder.filePath(name)};
}

bool LazyAudioService::load() {
    if (m_tried)
        return m_service != nullptr;
    m_tried = true;
    QStringList errors;
    for (const QString& path : m_modulePaths) {
        QLibrary module(path);
        auto make =
            reinterpret_cast<MakeAudioServiceFunction>(module.resolve(kMakeAudioServiceSymbol));
        if (make) {
            m_service.reset(make());
            return true;
        }
        errors << module.errorString();
    }
    NoticeModuleMissing(LoadableModule::Player, errors.join(QStringLiteral("; ")));
    return false;
}

void LazyAudioService::play(const QString& path, int count) {
    // Nothing to play needs no player: it only stops what plays.
    if (path.isEmpty() && !m_service)
        return;
    if (load())
        m_service->play(path, count);
}

void LazyAudioService::stop() {
    if (m_service)
        m_service->stop();
}

qint64 LazyAudioService::position() const {
    return m_service ? m_service->position() : 0;
}

bool LazyAudioService::isPlaying() const {
    return m_service && m_service->isPlaying();
}
