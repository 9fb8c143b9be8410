// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/MainWindow.h"
#include "core/store/OriginalsStore.h"
#include "platform/TagLibAudioInspector.h"
#include "support/FakeServices.h"
#include "workflow/GameFolderSelection.h"
#include "workflow/GlobalTexts.h"
#include "workflow/Mp3ListBuilding.h"
#include "workflow/PreviewPlayback.h"
#include "workflow/TrackReplacement.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

// The real window wired to scripted dialogs, counted searches, the given
// playback (recorded, unless a test needs a real player), the real MP3 check and
// an originals store in a folder of its own. The copier is the caller's choice.
template <typename Audio> class WindowUnderTest {
public:
    explicit WindowUnderTest(FileCopyService& copier)
        : copier(copier), originals(dataDir.path() + QStringLiteral("/originals")),
          window(globals, Services{ui, files, audio, copier, inspector, preferences}, originals) {}

    GlobalTexts globals;
    ScriptedUi ui;
    CountingFileService files;
    Audio audio;
    TagLibAudioInspector inspector;
    MemoryPreferences preferences;
    FileCopyService& copier;
    QTemporaryDir dataDir;
    OriginalsStore originals;
    MainWindow window;

    // What the window hands its handlers, for calling them directly. The
    // window's own session is used through its event table; this one stands
    // beside it for direct calls.
    WorkSession session;
    WorkflowContext context() {
        return {globals, window, Services{ui, files, audio, copier, inspector, preferences},
                originals, session};
    }

    template <typename T> T* control(const char* name) {
        return window.findChild<T*>(QString::fromUtf8(name));
    }
    QLineEdit* folderEdit() { return control<QLineEdit>("编辑框1"); }
    QComboBox* tracks() { return control<QComboBox>("组合框1"); }
    QTreeWidget* mp3List() { return control<QTreeWidget>("超级列表框1"); }
    QProgressBar* progress() { return control<QProgressBar>("进度条1"); }
    QPushButton* button(int number) {
        return control<QPushButton>(QStringLiteral("按钮%1").arg(number).toUtf8().constData());
    }

    QStringList trackNames() {
        QStringList names;
        for (int i = 0; i < tracks()->count(); ++i)
            names << tracks()->itemText(i);
        return names;
    }
    QStringList rows() {
        QStringList texts;
        for (int i = 0; i < mp3List()->topLevelItemCount(); ++i)
            texts << mp3List()->topLevelItem(i)->text(0);
        return texts;
    }
    void chooseRow(int row) { mp3List()->topLevelItem(row)->setSelected(true); }
};

using TestWindow = WindowUnderTest<RecordingAudio>;

// Creates `path` (and its folders) holding `bytes`.
inline bool writeFile(const QString& path, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The bytes of a real MP3 of at least `size` bytes: a short tone, padded
// after its last frame, which players and TagLib take for a longer song.
inline QByteArray mp3Bytes(qsizetype size = 0, char seed = 'a') {
    QFile tone(QStringLiteral(TESSAROON_FIXTURES "/tone.mp3"));
    tone.open(QIODevice::ReadOnly);
    QByteArray bytes = tone.readAll();
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(char(seed + i % 251));
    return bytes;
}

// The bytes of a small JPEG picture, for a file that is named .mp3 but is not.
inline QByteArray jpegBytes() {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return jpeg;
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
