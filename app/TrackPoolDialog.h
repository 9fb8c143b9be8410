// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "workflow/TrackPoolHandling.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The chosen track's pool of songs: each song with its length against the
// track's, its loudness and its edit; adding the MP3 list's chosen song or a
// file, removing one, writing another over the track now, and the launch
// option that does so before every start of the game. The work is the
// handlers'; the dialog lists what they leave.
class TrackPoolDialog : public QDialog {
    Q_OBJECT

public:
    struct Handlers {
        std::function<PoolListing()> list;
        std::function<void()> addChosen;
        std::function<void()> addFile;
        std::function<void(const QString& sha256)> remove;
        std::function<void()> shuffle;
    };
    TrackPoolDialog(Handlers handlers, const QString& launchOption, QWidget* parent = nullptr);

    // Lists the pool anew, as the handlers' work left it.
    void refresh();

private:
    void runThenRefresh(const std::function<void()>& work);

    Handlers m_handlers;
    QLabel* m_heading = nullptr;
    QTreeWidget* m_songs = nullptr;
    QLabel* m_picks = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_shuffle = nullptr;
    QLineEdit* m_launchOption = nullptr;
};
