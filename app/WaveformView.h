// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Waveform.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

// A song's waveform over the game track's, to one time scale, under a ruler in
// minutes and seconds, with the edit's markers on the song: where it is cut
// (blue) and where it loops (green). A marker shown can be dragged; the
// waveforms can be handed in as they are read.
class WaveformView : public QWidget {
    Q_OBJECT

public:
    enum class Marker { TrimStart, TrimEnd, LoopStart, LoopEnd };

    explicit WaveformView(QWidget* parent = nullptr);

    void setSong(const Waveform& waveform);
    void setTrack(const Waveform& waveform);
    // The lanes' captions; the track's says why it is empty, when it is.
    void setCaptions(const QString& song, const QString& track);
    void setSongCaption(const QString& caption);
    void setTrackCaption(const QString& caption);
    // None hides the marker.
    void setMarker(Marker marker, std::optional<double> seconds);
    std::optional<double> marker(Marker marker) const;
    // The seconds the width shows: the longer of the song and the track.
    double span() const;
    // Where `seconds` is drawn, and the time at `x`.
    int xOf(double seconds) const;
    double secondsAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void markerMoved(WaveformView::Marker marker, double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect songLane() const;
    QRect trackLane() const;
    void drawRuler(class QPainter& painter) const;
    void drawLane(QPainter& painter, const QRect& lane, const Waveform& waveform) const;
    void drawCaption(QPainter& painter, const QRect& lane, const QString& caption) const;
    void drawMarkers(QPainter& painter) const;
    std::optional<Marker> markerNear(int x) const;

    Waveform m_song;
    Waveform m_track;
    QString m_songCaption;
    QString m_trackCaption;
    std::array<std::optional<double>, 4> m_markers;
    std::optional<Marker> m_dragged;
};
