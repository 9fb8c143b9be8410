// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/SongEditDialog.h"
#include "app/TrackPoolDialog.h"
#include "core/SongFitting.h"
#include "workflow/BackgroundReading.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}
class QAction;
class QMenu;
class UsageGuideDialog;

// The program's one window. Its layout comes from MainWindow.ui; this class
// binds the controls' events to the handlers and lets the handlers reach the
// controls.
class MainWindow final : public QWidget, public WindowControls {
    Q_OBJECT
public:
    MainWindow(ProgramGlobals& globals, const Services& services, OriginalsStore& originals,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    QString gameFolderText() const override;
    void setGameFolderText(const QString& text) override;
    QString chosenTrack() const override;
    void clearTracks() override;
    void appendTrack(const QString& name) override;
    void appendTracks(const QStringList& names) override;
    void setCurrentTrackIndex(int index) override;
    void markTracks(const QStringList& replaced, const QStringList& overwritten) override;
    int currentMp3Row() const override;
    int appendMp3Row() override;
    void setMp3RowText(int row, const QString& text) override;
    void appendMp3Rows(const QStringList& texts) override;
    QString mp3RowText(int row) const override;
    void setProgress(int percent) override;
    void setWorking(bool working) override;

    // The track list's context menu, with its entries enabled as they apply now.
    QMenu* trackMenu();
    // The MP3 list's context menu.
    QMenu* mp3Menu() { return m_mp3Menu; }

    // Measures what the window shows and is not measured yet, in the
    // background, then puts it in the tooltips. Returns at once. Nothing is
    // read while tracks are written; that waits for the work to end.
    void refreshLoudness();
    // Whether measurements are still under way (for tests).
    bool measuringLoudness() const { return m_reading.measuring(); }
    // Whether listed songs' formats are still being read (for tests).
    bool readingSongFormats() const { return m_reading.readingFits(); }

    // The menu the focused list would open where it was clicked (for tests).
    QMenu* mp3Menu() const { return m_mp3Menu; }
    // The edit dialog "剪辑与循环…" opened, while it is open (for tests).
    SongEditDialog* songEditDialog() const { return m_songEditDialog; }
    // The dialog "随机曲库…" opened, while it is open (for tests).
    TrackPoolDialog* trackPoolDialog() const { return m_trackPoolDialog; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // What the controls leave: Enter and Return on a button, Shift+F10 and
    // the Menu key on a list.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void bindEvents();
    void showUsageGuide();
    // "剪辑与循环…": the current row's song in its edit dialog, beside the
    // window; the edit is kept when the dialog is confirmed.
    void editChosenSong();
    // "随机曲库…": the chosen track's pool in its dialog, beside the window.
    void editTrackPool();
    void showTrackMenu(const QPoint& position);
    // The focused list's own menu, by the keyboard: where its current row is.
    bool openMenuOfFocusedList();
    // A track's tooltip: its mark and its loudness, as they are now.
    QString trackTip(const QString& name) const;
    // Reads the format of each listed song not read yet, in the background,
    // then marks the rows (see updateSongMarks).
    void refreshSongFits();
    // A warning icon on each listed MP3 whose rate or channels differ from
    // the chosen track's, and on no other row.
    void updateSongMarks();
    // The chosen track's format, read once a track is chosen.
    std::optional<Mp3Target> chosenTrackTarget();
    QString songFitTip(const QString& path);

    std::unique_ptr<Ui::MainWindow> m_ui;
    WindowState m_state;
    WorkflowContext m_context;
    // Declared after the state, whose loudness cache it measures into, so
    // that it stops before the cache goes.
    BackgroundReading m_reading{m_state.loudness};
    UsageGuideDialog* m_usageGuide = nullptr;
    QMenu* m_trackMenu = nullptr;
    QMenu* m_mp3Menu = nullptr;
    QAction* m_matchLoudness = nullptr;
    QAction* m_editSong = nullptr;
    QPointer<SongEditDialog> m_songEditDialog;
    QPointer<TrackPoolDialog> m_trackPoolDialog;
    QAction* m_trackPool = nullptr;
    // The tracks' marks' tooltips, by track name.
    QHash<QString, QString> m_markTips;
    QTimer m_loudnessRefresh;
    QAction* m_restoreTrack = nullptr;
    QAction* m_restoreAll = nullptr;
    QAction* m_forgetTrack = nullptr;
    QAction* m_savePack = nullptr;
    QAction* m_applyPack = nullptr;
    QAction* m_reapply = nullptr;
    // The format of the track `m_targetTrack` names (its game's folder and its
    // name), while it is chosen.
    QString m_targetTrack;
    std::optional<std::optional<Mp3Target>> m_target;
};
