// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/WaveformView.h"

#include "core/SongEdit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Draws two waveforms under a ruler and lets the markers on the upper one be dragged. Everything
// horizontal goes through span(), xOf() and secondsAt(), so the ruler, both lanes and the markers
// agree on one time scale, which changes when a longer waveform is set. Setters store their value
// and ask for a repaint; paintEvent() then draws everything anew from the stored state. A press
// picks a marker with markerNear(), moves store its new time and emit markerMoved(), and a release
// lets it go.
constexpr int kRulerHeight = 20;
constexpr int kLaneGap = 6;
constexpr int kMargin = 4;
// How near the pointer must be to a marker to take it, in pixels.
constexpr int kGrabDistance = 6;

// The cut's markers blue, the loop's green: told apart on light and dark
// palettes alike.
QColor colorOf(WaveformView::Marker marker) {
    return marker == WaveformView::Marker::TrimStart || marker == WaveformView::Marker::TrimEnd
               ? QColor(0x2f, 0x80, 0xed)
               : QColor(0x27, 0xae, 0x60);
}

// A ruler step in seconds that leaves at least `least` pixels between marks.
double rulerStep(double pixelsPerSecond, int least) {
    // The first step wide enough wins. At 3.8 pixels a second and a least of 56, 10 s gives 38 and
    // is passed over, 15 s gives 57 and is taken. If even ten minutes are too narrow, the step is
    // twenty.
    for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (step * pixelsPerSecond >= least)
            return step;
    return 1200;
}
} // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over a marker.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaveformView::setSong(const Waveform& waveform) {
    m_song = waveform;
    update();
}

void WaveformView::setTrack(const Waveform& waveform) {
    m_track = waveform;
    update();
}

void WaveformView::setCaptions(const QString& song, const QString& track) {
    m_songCaption = song;
    m_trackCaption = track;
    update();
}

void WaveformView::setSongCaption(const QString& caption) {
    m_songCaption = caption;
    update();
}

void WaveformView::setTrackCaption(const QString& caption) {
    m_trackCaption = caption;
    update();
}

void WaveformView::setMarker(Marker marker, std::optional<double> seconds) {
    // The enum's values index the array, so their order and count must match it. No signal is
    // emitted, so a receiver of markerMoved() can call this without starting a loop.
    m_markers[std::size_t(marker)] = seconds;
    update();
}

std::optional<double> WaveformView::marker(Marker marker) const {
    return m_markers[std::size_t(marker)];
}

double WaveformView::span() const {
    // The floor of one second keeps xOf() from dividing by zero while neither waveform has been
    // set.
    return std::max({m_song.seconds, m_track.seconds, 1.0});
}

int WaveformView::xOf(double seconds) const {
    const int width = std::max(1, this->width() - 2 * kMargin);
    // With a width of 768 and a span of 200 s, 760 pixels are usable, and 50 s lands at 4 + 190 =
    // 194. secondsAt() turns 194 back into 50, and clamps positions in the margins to the ends.
    return kMargin + int(std::lround(seconds / span() * width));
}

double WaveformView::secondsAt(int x) const {
    const int width = std::max(1, this->width() - 2 * kMargin);
    return std::clamp(double(x - kMargin) / width * span(), 0.0, span());
}

QSize WaveformView::sizeHint() const {
    return {760, 240};
}

QSize WaveformView::minimumSizeHint() const {
    return {320, 140};
}

QRect WaveformView::songLane() const {
    const int lanes = height() - kRulerHeight - kLaneGap;
    // The song gets three fifths of the height left by the ruler and the gap: at 240 high, 214
    // remain and 128 go to the song.
    return {kMargin, kRulerHeight, width() - 2 * kMargin, lanes * 3 / 5};
}

QRect WaveformView::trackLane() const {
    const QRect song = songLane();
    // QRect::bottom() is the last row inside the rectangle, hence the added 1. At 240 high the
    // song ends on row 147, and the track starts at 154 with the 86 rows that are left.
    return {kMargin, song.bottom() + 1 + kLaneGap, song.width(),
            height() - song.bottom() - 1 - kLaneGap};
}

void WaveformView::drawRuler(QPainter& painter) const {
    const double pixelsPerSecond = double(std::max(1, width() - 2 * kMargin)) / span();
    const double step = rulerStep(pixelsPerSecond, fontMetrics().horizontalAdvance(u'0') * 7);
    painter.setPen(palette().color(QPalette::WindowText));
    // The small allowance still draws the last mark when rounding leaves the span a hair under a
    // whole step.
    for (double at = 0; at <= span() + 1e-9; at += step) {
        const int x = xOf(at);
        painter.drawLine(x, kRulerHeight - 5, x, kRulerHeight - 1);
        const QString text = SongTimeText(at, 0);
        const int textWidth = fontMetrics().horizontalAdvance(text);
        // A label that would run off the right edge is left out; its tick stays.
        if (x + 2 + textWidth <= width())
            painter.drawText(x + 2, kRulerHeight - 6, text);
    }
}

void WaveformView::drawLane(QPainter& painter, const QRect& lane, const Waveform& waveform) const {
    painter.fillRect(lane, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so both are
    // reduced to stay in the lane.
    painter.drawRect(lane.adjusted(0, 0, -1, -1));
    const int middle = lane.center().y();
    const double half = lane.height() / 2.0 - 2;
    painter.setPen(palette().color(QPalette::Text));
    const std::size_t peaks = waveform.low.size();
    // Scaled by the shared span, not by this waveform's own length, so a shorter waveform ends
    // partway along its lane.
    const double peaksPerPixel = span() / Waveform::kPeakSeconds / std::max(1, lane.width());
    for (int x = 0; x < lane.width() && peaks > 0; ++x) {
        const auto first = std::size_t(x * peaksPerPixel);
        if (first >= peaks)
            break;
        // Each column covers at least one peak. At 2.5 peaks a pixel, column 0 takes peaks 0 and
        // 1, column 1 takes 2 to 4; at 0.4, the first three columns all repeat peak 0. The
        // extremes are merged so that a short spike is not lost.
        const std::size_t last =
            std::min(peaks, std::max(first + 1, std::size_t((x + 1) * peaksPerPixel)));
        float low = waveform.low[first];
        float high = waveform.high[first];
        for (std::size_t i = first + 1; i < last; ++i) {
            low = std::min(low, waveform.low[i]);
            high = std::max(high, waveform.high[i]);
        }
        // Rows count downwards, so values are subtracted from the middle: in a 128-row lane a peak
        // of 1 is drawn 62 rows above it.
        painter.drawLine(lane.left() + x, middle - int(std::lround(high * half)), lane.left() + x,
                         middle - int(std::lround(low * half)));
    }
}

// Over the shading, so that it stays readable.
void WaveformView::drawCaption(QPainter& painter, const QRect& lane, const QString& caption) const {
    if (caption.isEmpty())
        return;
    // The text's bounding box is relative to its baseline, so the ascent is added to bring its top
    // below the lane's edge.
    const QRect box =
        painter.fontMetrics()
            .boundingRect(caption)
            .translated(lane.left() + 6, lane.top() + 4 + painter.fontMetrics().ascent())
            .adjusted(-3, -1, 3, 1);
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(box, Qt::AlignCenter, caption);
}

void WaveformView::drawMarkers(QPainter& painter) const {
    const QRect lane = songLane();
    // What the edit leaves out of the song is shaded.
    QColor shade = palette().color(QPalette::Window);
    shade.setAlpha(150);
    const auto keptFrom = [&](Marker start, Marker end) -> std::optional<std::pair<int, int>> {
        if (!marker(start) && !marker(end))
            return std::nullopt;
        // A hidden marker of a pair counts as that end of the song, so a lone start shades only
        // what lies before it.
        return std::pair{xOf(marker(start).value_or(0)), xOf(marker(end).value_or(m_song.seconds))};
    };
    for (const auto& [start, end] : {std::pair{Marker::TrimStart, Marker::TrimEnd},
                                     std::pair{Marker::LoopStart, Marker::LoopEnd}}) {
        const auto kept = keptFrom(start, end);
        if (!kept)
            continue;
        // For a cut from 20 to 180 s of a 200 s span 768 pixels wide, columns 4 to 80 and 688 to
        // 763 are shaded. Cut and loop are shaded separately, so what both leave out is fainter
        // still.
        painter.fillRect(QRect(QPoint(lane.left(), lane.top()), QPoint(kept->first, lane.bottom())),
                         shade);
        painter.fillRect(
            QRect(QPoint(kept->second, lane.top()), QPoint(lane.right(), lane.bottom())), shade);
    }
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        if (!m_markers[i])
            continue;
        const QColor color = colorOf(Marker(i));
        const int x = xOf(*m_markers[i]);
        painter.setPen(QPen(color, 2));
        painter.drawLine(x, lane.top(), x, lane.bottom());
        // A handle on the ruler, pointing into the lane: start markers to the
        // right, end markers to the left.
        const bool start = Marker(i) == Marker::TrimStart || Marker(i) == Marker::LoopStart;
        const int reach = start ? 7 : -7;
        const QPolygon handle(
            {QPoint(x, lane.top()), QPoint(x + reach, lane.top()), QPoint(x, lane.top() + 9)});
        painter.setBrush(color);
        painter.drawPolygon(handle);
    }
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    drawRuler(painter);
    drawLane(painter, songLane(), m_song);
    drawLane(painter, trackLane(), m_track);
    // Follows the song's lane, whose background fill would otherwise cover the shading and the
    // markers.
    drawMarkers(painter);
    drawCaption(painter, songLane(), m_songCaption);
    drawCaption(painter, trackLane(), m_trackCaption);
}

std::optional<WaveformView::Marker> WaveformView::markerNear(int x) const {
    std::optional<Marker> nearest;
    // One more than the reach, so that a marker exactly 6 pixels away still counts. On a tie the
    // earlier marker in the enum is kept: TrimStart over a LoopStart at the same place.
    int best = kGrabDistance + 1;
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        if (!m_markers[i])
            continue;
        const int distance = std::abs(xOf(*m_markers[i]) - x);
        if (distance < best) {
            best = distance;
            nearest = Marker(i);
        }
    }
    return nearest;
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragged = markerNear(event->position().toPoint().x());
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (!m_dragged) {
        setCursor(markerNear(x) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // The view may reach past the song when the track is longer, so the time is held within the
    // song itself.
    const double seconds = std::clamp(secondsAt(x), 0.0, std::max(0.0, m_song.seconds));
    // Stored before the signal, so that a receiver asking marker() gets the new time.
    m_markers[std::size_t(*m_dragged)] = seconds;
    update();
    emit markerMoved(*m_dragged, seconds);
}

void WaveformView::mouseReleaseEvent(QMouseEvent*) {
    // Since moves arrive without a button too, a marker not let go here would keep following the
    // pointer.
    m_dragged.reset();
}
