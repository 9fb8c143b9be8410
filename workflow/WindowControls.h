// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The controls of the main window that the handlers read and write.
class WindowControls {
public:
    virtual ~WindowControls() = default;

    // The game folder edit box.
    virtual QString gameFolderText() const = 0;
    virtual void setGameFolderText(const QString& text) = 0;

    // The drop-down list of the game's tracks.
    virtual QString chosenTrack() const = 0;
    virtual void clearTracks() = 0;
    virtual void appendTrack(const QString& name) = 0;
    // Many at once, in their order: one change of the drop-down, not one a track.
    virtual void appendTracks(const QStringList& names) {
        for (const QString& name : names)
            appendTrack(name);
    }
    virtual void setCurrentTrackIndex(int index) = 0;
    // Marks the tracks named in `replaced` as holding a replacement and those
    // in `overwritten` as a replacement a game update wrote over, and only
    // those; the items' texts stay the file names.
    virtual void markTracks(const QStringList& replaced, const QStringList& overwritten) = 0;

    // The list of MP3 files; rows are numbered from 0, -1 means none.
    virtual int currentMp3Row() const = 0;
    virtual int appendMp3Row() = 0;
    virtual void setMp3RowText(int row, const QString& text) = 0;
    // Rows for many files at once, in their order: one change of the list.
    virtual void appendMp3Rows(const QStringList& texts) {
        for (const QString& text : texts)
            setMp3RowText(appendMp3Row(), text);
    }
    // The empty text for a row that does not exist.
    virtual QString mp3RowText(int row) const = 0;

    // The copy's progress bar, 0 to 100.
    virtual void setProgress(int percent) = 0;

    // While a replacement or restore runs, every control that can start
    // something is disabled; the window still repaints and moves.
    virtual void setWorking(bool working) = 0;
};
