// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/SongEdit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// In seconds, and it bounds both typed and stored times. At 44,100 frames a second it comes to
// 3,810,240,000 frames, more than a signed 32-bit int holds, so positions need qint64.
constexpr double kLongestTime = 24 * 60 * 60;

// Digits with at most one decimal point: no sign, exponent or "inf".
std::optional<double> plainNumber(QStringView text) {
    if (text.isEmpty() || text.count(u'.') > 1 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c == u'.'; }))
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // A lone "." passes the character check above and is turned away only here.
    return ok ? std::optional(number) : std::nullopt;
}

qint64 framesOf(double seconds, int sampleRate) {
    // Start, end and fade times all become frames here, so equal times land on the same frame. A
    // negative time counts as 0.
    return std::llround(std::max(seconds, 0.0) * sampleRate);
}
} // namespace

std::optional<double> ParseSongTime(const QString& text) {
    const QStringList parts = text.trimmed().split(u':');
    std::optional<double> seconds;
    if (parts.size() == 1) {
        seconds = plainNumber(parts[0]);
    } else if (parts.size() == 2) {
        const std::optional<double> minutes = plainNumber(parts[0]);
        const std::optional<double> within = plainNumber(parts[1]);
        // "1:30.5" gives 90.5, while "1:75" and "1.5:00" are refused. The minutes have no limit of
        // 59: "75:00" is 4500 seconds. Any other number of parts leaves `seconds` empty.
        if (minutes && within && !parts[0].contains(u'.') && *within < 60)
            seconds = *minutes * 60 + *within;
    }
    if (!seconds || *seconds > kLongestTime)
        return std::nullopt;
    return seconds;
}

std::optional<std::pair<double, double>> ParseSongSpan(const QString& text) {
    // "0:30-1:45" gives 30 and 105. A minus sign would make a third part and so fail; spaces
    // around either time are trimmed by ParseSongTime.
    const QStringList ends = text.split(u'-');
    if (ends.size() != 2)
        return std::nullopt;
    const std::optional<double> start = ParseSongTime(ends[0]);
    const std::optional<double> end = ParseSongTime(ends[1]);
    if (!start || !end || *end - *start < SongEdit::kShortestTrim)
        return std::nullopt;
    return std::pair(*start, *end);
}

namespace {
// These keys are the stored format, shared by EncodeSongEdit and DecodeSongEdit. Decoding ignores
// keys it does not know, so after a rename an older edit would still decode, but silently lose
// that value.
const QString kTrimStart = QStringLiteral("trimStart");
const QString kTrimEnd = QStringLiteral("trimEnd");
const QString kFadeIn = QStringLiteral("fadeIn");
const QString kFadeOut = QStringLiteral("fadeOut");
const QString kLoopStart = QStringLiteral("loopStart");
const QString kLoopEnd = QStringLiteral("loopEnd");
const QString kCrossfade = QStringLiteral("crossfade");
const QString kFill = QStringLiteral("fill");
const QString kFillTo = QStringLiteral("fillTo");
const QString kCutToTrack = QStringLiteral("cutToTrack");
const QString kVersion = QStringLiteral("version");

// A time of the object: none when it is absent; false when it is there and
// no time (a string, a number out of bounds).
bool timeIn(const QJsonObject& object, const QString& key, double most,
            std::optional<double>& time) {
    time.reset();
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0 ||
        value.toDouble() > most)
        return false;
    time = value.toDouble();
    return true;
}
} // namespace

QByteArray EncodeSongEdit(const SongEdit& edit) {
    QJsonObject object{{kVersion, 1}};
    // Values at their defaults are left out; DecodeSongEdit puts 0, none or false back for them.
    if (edit.trimStart > 0)
        object.insert(kTrimStart, edit.trimStart);
    if (edit.trimEnd)
        object.insert(kTrimEnd, *edit.trimEnd);
    if (edit.fadeIn > 0)
        object.insert(kFadeIn, edit.fadeIn);
    if (edit.fadeOut > 0)
        object.insert(kFadeOut, edit.fadeOut);
    if (edit.loop) {
        object.insert(kLoopStart, edit.loop->first);
        object.insert(kLoopEnd, edit.loop->second);
        // Written even when it is 0, because a loop without this key decodes to the default
        // cross-fade, not to none.
        object.insert(kCrossfade, edit.crossfade);
    }
    if (edit.fill)
        object.insert(kFill, true);
    // Decoding refuses a fillTo without fill. The one forTrack() sets for a cut edit is therefore
    // not written.
    if (edit.fill && edit.fillTo > 0)
        object.insert(kFillTo, edit.fillTo);
    if (edit.cutToTrack)
        object.insert(kCutToTrack, true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SongEdit> DecodeSongEdit(const QByteArray& bytes) {
    if (bytes.size() > kMostEncodedBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing version reads as undefined, which is not equal to 1, so it is refused like any
    // other version.
    if (object.value(kVersion) != QJsonValue(1))
        return std::nullopt;
    // Optionals keep an absent key apart from a stored 0, which the checks on the loop, crossfade
    // and fillTo below depend on.
    std::optional<double> trimStart, trimEnd, fadeIn, fadeOut, loopStart, loopEnd, crossfade,
        fillTo;
    if (!timeIn(object, kTrimStart, kLongestTime, trimStart) ||
        !timeIn(object, kTrimEnd, kLongestTime, trimEnd) ||
        !timeIn(object, kFadeIn, SongEdit::kLongestFade, fadeIn) ||
        !timeIn(object, kFadeOut, SongEdit::kLongestFade, fadeOut) ||
        !timeIn(object, kLoopStart, kLongestTime, loopStart) ||
        !timeIn(object, kLoopEnd, kLongestTime, loopEnd) ||
        !timeIn(object, kCrossfade, SongEdit::kLongestCrossfade, crossfade) ||
        !timeIn(object, kFillTo, kLongestTime, fillTo))
        return std::nullopt;
    // Checked first because toBool(false) would quietly read a wrong type, such as the number 1,
    // as false.
    for (const QString& flag : {kFill, kCutToTrack})
        if (object.contains(flag) && !object.value(flag).isBool())
            return std::nullopt;
    SongEdit edit;
    edit.trimStart = trimStart.value_or(0);
    edit.trimEnd = trimEnd;
    edit.fadeIn = fadeIn.value_or(0);
    edit.fadeOut = fadeOut.value_or(0);
    edit.fill = object.value(kFill).toBool(false);
    edit.cutToTrack = object.value(kCutToTrack).toBool(false);
    const bool trimmed = edit.trimStart > 0 || edit.trimEnd || edit.fadeIn > 0 || edit.fadeOut > 0;
    // Without a trimEnd the song's length would be needed to judge the start, so a start beyond
    // the song passes here.
    if (trimEnd && *trimEnd - edit.trimStart < SongEdit::kShortestTrim)
        return std::nullopt;
    if (bool(loopStart) != bool(loopEnd))
        return std::nullopt;
    if (loopStart) {
        // A loop excludes trims and fades, but a stored trimStart or fade of 0 does not count as
        // one.
        if (trimmed || *loopEnd - *loopStart < SongEdit::kShortestTrim)
            return std::nullopt;
        edit.loop = std::pair{*loopStart, *loopEnd};
        edit.crossfade = crossfade.value_or(SongEdit{}.crossfade);
    } else if (crossfade) {
        return std::nullopt;
    }
    // Fill excludes fades, fillTo needs fill, and cutToTrack excludes both fill and a loop. fillTo
    // is tested for being there, so even a stored 0 without fill is refused.
    if ((edit.fill && (edit.fadeIn > 0 || edit.fadeOut > 0)) || (fillTo && !edit.fill) ||
        (edit.cutToTrack && (edit.fill || edit.loop)))
        return std::nullopt;
    edit.fillTo = fillTo.value_or(0);
    return edit;
}

SongEdit SongEdit::forTrack(double trackSeconds) const {
    SongEdit edit = *this;
    if (edit.fill)
        edit.fillTo = trackSeconds;
    if (edit.cutToTrack && trackSeconds > 0) {
        // The cut is measured from the trimmed start: with trimStart 10 and a track of 120 seconds
        // it falls at 130. A trimEnd before that stays.
        const double end = edit.trimStart + trackSeconds;
        if (!edit.trimEnd || *edit.trimEnd > end)
            edit.trimEnd = end;
        // A fade the user chose is kept. The default one takes at most half the track, so a very
        // short track is not all fade.
        if (edit.fadeOut <= 0)
            edit.fadeOut = std::min(kCutFade, trackSeconds / 2);
        edit.fillTo = trackSeconds;
    }
    return edit;
}

QString SongTimeText(double seconds, int decimals) {
    decimals = std::clamp(decimals, 0, 3);
    const qint64 scale = qint64(std::pow(10, decimals));
    // Rounding the whole time once, before it is split, lets the carry reach the minutes: 59.96
    // with one decimal is 600 tenths and reads "1:00.0", not "0:60.0".
    const qint64 units = std::llround(std::max(seconds, 0.0) * double(scale));
    const qint64 whole = units / scale;
    // Minutes run past 59 instead of turning into hours: 3725 seconds read "62:05", a form
    // ParseSongTime accepts.
    QString text = QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (decimals > 0)
        text += QStringLiteral(".%1").arg(units % scale, decimals, 10, QLatin1Char('0'));
    return text;
}

namespace {
// The frames a loop's seam takes from before the loop: the cross-fade, as far
// as the song and the loop have them.
qint64 prerollOf(const SongEdit& edit, int sampleRate) {
    if (!edit.loop)
        return 0;
    const qint64 start = framesOf(edit.loop->first, sampleRate);
    const qint64 length = framesOf(edit.loop->second, sampleRate) - start;
    // A loop starting at 0.5 seconds with a 2-second cross-fade gets only 0.5 seconds. The loop's
    // end must not lie before its start, or clamp's bounds would be out of order.
    return std::clamp<qint64>(framesOf(edit.crossfade, sampleRate), 0, std::min(start, length));
}
} // namespace

// A loop takes the place of the trim, and reading starts early enough to hold the frames its seam
// needs: a loop from 10 to 30 seconds with a 2-second cross-fade reads from 8 to 30. An end or
// loop length of -1 means there is none. m_mostHeld and m_start are computed from m_preroll, so
// the class must declare m_preroll before them.
SongEditor::SongEditor(const SongEdit& edit, int sampleRate, int channels)
    : m_channels(std::max(channels, 1)), m_preroll(prerollOf(edit, sampleRate)),
      m_loopFrames(edit.loop ? framesOf(edit.loop->second, sampleRate) -
                                   framesOf(edit.loop->first, sampleRate)
                             : -1),
      m_fill(edit.fill), m_fillTo(framesOf(edit.fillTo, sampleRate)),
      m_mostHeld(framesOf(SongEdit::kLongestRepeated, sampleRate) + m_preroll),
      m_start(edit.loop ? framesOf(edit.loop->first, sampleRate) - m_preroll
                        : framesOf(edit.trimStart, sampleRate)),
      m_end(edit.loop      ? framesOf(edit.loop->second, sampleRate)
            : edit.trimEnd ? framesOf(*edit.trimEnd, sampleRate)
                           : -1),
      m_fadeIn(framesOf(edit.fadeIn, sampleRate)), m_fadeOut(framesOf(edit.fadeOut, sampleRate)) {}

bool SongEditor::add(const float* samples, int frames, const Sink& sink) {
    // m_read is the only record of the position in the song, so blocks must come in order and
    // without gaps, including those before the start.
    const qint64 first = m_read;
    m_read += frames;
    // What of these frames lies between the start and the end.
    const qint64 from = std::max(first, m_start);
    const qint64 to = m_end < 0 ? m_read : std::min(m_read, m_end);
    if (to <= from)
        return true;
    m_held.insert(m_held.end(), samples + (from - first) * m_channels,
                  samples + (to - first) * m_channels);
    if (holdsWhole()) {
        // The limit allows for the preroll, which is held but not repeated. Returning false ends
        // the decoding early, and handOnRepeated then refuses to write anything.
        m_tooLong = qsizetype(m_held.size()) / m_channels > m_mostHeld;
        return !m_tooLong;
    }
    // The last fadeOut seconds wait for the end; the rest goes on once as
    // much again is held, so that what is held is moved along rarely.
    const qsizetype held = qsizetype(m_held.size()) / m_channels;
    // With a fade-out of 88,200 frames nothing moves until 180,496 are held; then 92,296 go on and
    // 88,200 stay. Without a fade, everything held goes on once there are 4,096 frames.
    if (held < 2 * m_fadeOut + 4096)
        return true;
    return handOn(held - m_fadeOut, sink);
}

bool SongEditor::finish(const Sink& sink) {
    if (m_loopFrames >= 0)
        return handOnRepeated(sink);
    const qsizetype held = qsizetype(m_held.size()) / m_channels;
    // A song shorter than its fade-out fades over all that is held. The half-frame offset below
    // centres each step: over 4 frames t is 0.125, 0.375, 0.625 and 0.875.
    const qint64 fading = std::min<qint64>(held, m_fadeOut);
    for (qint64 i = 0; i < fading; ++i) {
        const double t = (double(i) + 0.5) / double(fading);
        const auto gain = float(std::cos(std::numbers::pi / 2 * t));
        float* frame = m_held.data() + (held - fading + i) * m_channels;
        for (int c = 0; c < m_channels; ++c)
            frame[c] *= gain;
    }
    if (m_fill)
        return handOnRepeated(sink);
    return held == 0 || handOn(held, sink);
}

bool SongEditor::handOnRepeated(const Sink& sink) {
    if (m_tooLong)
        return false;
    if (m_loopFrames >= 0) {
        // The loop is what follows the frames before it, up to its end or
        // the song's. Its last frames fade into those before its start, so
        // its end leads into its start as the song led into it.
        const qint64 held = qsizetype(m_held.size()) / m_channels;
        // The song may end sooner than the edit expects. If it ends before the loop starts, all
        // that is held is preroll, the length is 0 and nothing is written.
        const qint64 preroll = std::min(m_preroll, held);
        const qint64 length = held - preroll;
        const qint64 blend = std::min(preroll, length);
        float* loop = m_held.data() + preroll * m_channels;
        const float* before = m_held.data() + (preroll - blend) * m_channels;
        // The squares of the two gains add up to 1, so loudness holds steady through the blend;
        // halfway both are about 0.71. The last frame is almost wholly the one just before the
        // loop's start, which the wrap then continues.
        for (qint64 i = 0; i < blend; ++i) {
            const double t = (double(i) + 0.5) / double(blend);
            const auto fading = float(std::cos(std::numbers::pi / 2 * t));
            const auto rising = float(std::sin(std::numbers::pi / 2 * t));
            float* frame = loop + (length - blend + i) * m_channels;
            for (int c = 0; c < m_channels; ++c)
                frame[c] = frame[c] * fading + before[i * m_channels + c] * rising;
        }
        // Only now can the preroll go: the blend reads from it, and erasing invalidates `loop` and
        // `before`.
        m_held.erase(m_held.begin(), m_held.begin() + preroll * m_channels);
        // When m_lead is set it receives the blended end of the loop before the sink gets its
        // first frame, and by returning false it stops the writing altogether.
        const qint64 leading = std::min<qint64>(m_leadFrames, length);
        if (m_lead && leading > 0 &&
            !m_lead(m_held.data() + (length - leading) * m_channels, int(leading)))
            return false;
    }
    const qint64 length = qsizetype(m_held.size()) / m_channels;
    if (length == 0)
        return true;
    // Fades, where there are any, belong to the first time through.
    for (qint64 i = 0; i < std::min(length, m_fadeIn); ++i) {
        const auto gain =
            float(std::sin(std::numbers::pi / 2 * (double(i) + 0.5) / double(m_fadeIn)));
        for (int c = 0; c < m_channels; ++c)
            m_held[size_t(i * m_channels + c)] *= gain;
    }
    // Rounded up to whole passes: a 50-second loop filling 120 seconds is written 3 times, 150
    // seconds in all. A fillTo of 0 still gives one pass. The return above for a length of 0
    // guards this division.
    const qint64 repeats = m_fill ? std::max<qint64>(1, (m_fillTo + length - 1) / length) : 1;
    for (qint64 r = 0; r < repeats; ++r) {
        for (qint64 done = 0; done < length; done += 8192) {
            if (!sink(m_held.data() + done * m_channels,
                      int(std::min<qint64>(8192, length - done))))
                return false;
        }
    }
    m_emitted += repeats * length;
    m_held.clear();
    return true;
}

bool SongEditor::handOn(qsizetype frames, const Sink& sink) {
    // Counting from m_emitted carries the fade-in across calls: if the first call hands on 6,000
    // frames of a 10,000-frame fade, the next resumes at frame 6,000.
    for (qsizetype i = 0; i < frames && m_emitted + i < m_fadeIn; ++i) {
        const double t = (double(m_emitted + i) + 0.5) / double(m_fadeIn);
        const auto gain = float(std::sin(std::numbers::pi / 2 * t));
        for (int c = 0; c < m_channels; ++c)
            m_held[size_t(i * m_channels + c)] *= gain;
    }
    // In pieces of a few thousand frames, as the decoder hands them on.
    bool goOn = true;
    for (qsizetype done = 0; goOn && done < frames; done += 8192)
        goOn =
            sink(m_held.data() + done * m_channels, int(std::min<qsizetype>(8192, frames - done)));
    // All the frames count as handed on and are dropped even when the sink stopped partway, so a
    // false from here has to end the run.
    m_emitted += frames;
    m_held.erase(m_held.begin(), m_held.begin() + frames * m_channels);
    return goOn;
}
