// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/MainWindow.h"
#include "core/store/OriginalsStore.h"
#include "platform/TagLibAudioInspector.h"
#include "support/FakeServices.h"
#include "support/GameFixture.h"
#include "workflow/GameFolderSelection.h"
#include "workflow/Mp3ListBuilding.h"
#include "workflow/PreviewPlayback.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackReplacement.h"
#include "workflow/WindowState.h"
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

    ProgramGlobals globals;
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
    // window's own state is used through its event table; this one stands
    // beside it for direct calls.
    WindowState state;
    WorkflowContext context() {
        return {globals, window, Services{ui, files, audio, copier, inspector, preferences},
                originals, state};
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
