// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/WaveformView.h"
#include "core/LoopFinder.h"
#include "core/SongEdit.h"

#include <QDialog>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>

class AudioService;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "剪辑与循环…" of the MP3 list: the song's waveform over the game track's, the
// cut and the loop as markers to drag or times to type, the fades, the
// seam's blend and the fill; 自动找循环 finds the loop, 试听 plays the edited
// song from its start, 接缝试听 the wrap as the game will play it. Waveforms,
// the finder and what is played are made on threads of their own: the
// dialog never waits for them, and stops them when it closes.
class SongEditDialog : public QDialog {
    Q_OBJECT

public:
    SongEditDialog(const QString& song, const QString& track, const SongEdit& edit,
                   AudioService& audio, QWidget* parent = nullptr);
    ~SongEditDialog() override;

    // The edit the fields say; only checked by accept().
    SongEdit edit() const;
    // Whether both waveforms are read, and whether the finder runs: for tests.
    bool waveformsRead() const { return m_songRead && m_trackRead; }
    bool findingLoop() const { return m_finding; }
    WaveformView* waveforms() const { return m_view; }
    // The SHA-256 of the song's bytes, once they were read; empty before.
    QString songDigest() const { return m_songDigest; }

public slots:
    void accept() override;

private:
    void buildLayout();
    void bindControls();
    void readWaveform(const QString& path, bool song);
    void findLoop();
    void showFoundLoop(const FoundLoop& loop);
    void audition(bool seam);
    void clearEdit();
    void showEdit(const SongEdit& edit);
    void showModes();
    void markerMoved(WaveformView::Marker marker, double seconds);
    void timeTyped(QLineEdit* field, WaveformView::Marker marker);
    // The edit the fields say, or why it is none.
    std::optional<SongEdit> checkedEdit(QString& why) const;
    // The times of a start and an end field, each a time within the song
    // and the end a second or more after the start; or why they are not.
    std::optional<std::pair<double, double>> checkedSpan(const QLineEdit* start,
                                                         const QLineEdit* end, const QString& what,
                                                         const QString& tooShort,
                                                         QString& why) const;
    // Starts `work` on a thread of the dialog's own, after the last one.
    void runBeside(std::thread& thread, std::function<void()> work);

    const QString m_song;
    const QString m_track;
    AudioService& m_audio;
    WaveformView* m_view = nullptr;
    QCheckBox* m_trim = nullptr;
    QLineEdit* m_trimStart = nullptr;
    QLineEdit* m_trimEnd = nullptr;
    QDoubleSpinBox* m_fadeIn = nullptr;
    QDoubleSpinBox* m_fadeOut = nullptr;
    QCheckBox* m_loop = nullptr;
    QLineEdit* m_loopStart = nullptr;
    QLineEdit* m_loopEnd = nullptr;
    QSpinBox* m_crossfade = nullptr;
    QPushButton* m_fill = nullptr;
    QPushButton* m_cut = nullptr;
    QPushButton* m_findLoop = nullptr;
    QPushButton* m_audition = nullptr;
    QPushButton* m_seamAudition = nullptr;
    QPushButton* m_noEdit = nullptr;
    QLabel* m_status = nullptr;
    double m_songSeconds = 0;
    QString m_songDigest;
    bool m_songRead = false;
    bool m_trackRead = false;
    bool m_finding = false;
    QTemporaryDir m_scratch;
    std::atomic<bool> m_stop{false};
    // Which audition was asked for last; an older one stops.
    std::atomic<int> m_auditions{0};
    std::thread m_songReader;
    std::thread m_trackReader;
    std::thread m_finder;
    std::thread m_renderer;
};
