// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What to do to a song before it is written over a game's track: where it
// starts and ends, and how long it fades in and out. Times are seconds of the
// song as it is. A song with no edit is written as it is.
struct SongEdit {
    double trimStart = 0;                         // where the written song starts
    std::optional<double> trimEnd = std::nullopt; // where it ends; none: at the song's end
    double fadeIn = 0;                            // seconds from the written song's start
    double fadeOut = 0;                           // seconds up to the written song's end
    // A loop of the song: the written song is the loop from its start to its
    // end, its last `crossfade` seconds blended into the audio just before
    // its start, so that the game's wrap from the file's end to its start
    // continues the song as it went on from there.
    std::optional<std::pair<double, double>> loop = std::nullopt;
    double crossfade = 0.05;
    // The loop, or the trimmed song, repeated whole until the written song
    // is at least `fillTo` seconds long (the game's own track's length).
    bool fill = false;
    double fillTo = 0;
    // Instead of a fill, a song longer than the game's own track cut at the
    // track's length (`fillTo` once known) from where it starts, fading out
    // over `fadeOut` seconds, kCutFade unless said.
    bool cutToTrack = false;

    bool isNone() const {
        return trimStart <= 0 && !trimEnd && fadeIn <= 0 && fadeOut <= 0 && !loop && !fill &&
               !cutToTrack;
    }
    // The edit with the track's length, `trackSeconds`, worked in: what a
    // fill fills to, and where a cut to the track's length ends and fades.
    SongEdit forTrack(double trackSeconds) const;
    bool operator==(const SongEdit&) const = default;

    // The shortest song a trim may leave: anything shorter is no track.
    static constexpr double kShortestTrim = 1.0;
    // The longest fade: a fade-out is held back until the song ends, up to
    // twice its length in samples (about 46 MB for a minute of 48 kHz stereo).
    static constexpr double kLongestFade = 60.0;
    // The longest loop, or trimmed song, that is repeated: it is held whole
    // (about 115 MB for five minutes of 48 kHz stereo).
    static constexpr double kLongestRepeated = 300.0;
    // The longest cross-fade at a loop's seam.
    static constexpr double kLongestCrossfade = 2.0;
    // A cut to the track's length fades out over this much unless told.
    static constexpr double kCutFade = 3.0;
};

// A time as a user writes it: seconds ("83.5") or minutes and seconds
// ("1:23.5"), not negative, at most a day. Nothing for anything else.
std::optional<double> ParseSongTime(const QString& text);
// "START-END", each a time as above, the end after the start by at least
// SongEdit::kShortestTrim. Nothing for anything else.
std::optional<std::pair<double, double>> ParseSongSpan(const QString& text);
// "1:23.5" (with `decimals` digits after the point, to the nearest), as
// ParseSongTime reads it.
QString SongTimeText(double seconds, int decimals = 1);

// The edit as the data folder, the store's records and packs keep it: a small
// JSON object of its times, in seconds, and whether it fills (and to what
// length, once a replacement knew it).
QByteArray EncodeSongEdit(const SongEdit& edit);
// The edit in `bytes`, read as the input it is: none for anything but such
// an object (at most kMostEncodedBytes) whose every time is within the
// bounds the command line sets, and that asks for nothing the command line
// refuses (a loop with a cut or fades, a fill with fades).
std::optional<SongEdit> DecodeSongEdit(const QByteArray& bytes);
inline constexpr qsizetype kMostEncodedBytes = 4096;

// Applies an edit to a song's samples as they are decoded, in order, at the
// rate and channel count they are decoded to: the frames before the start
// and from the end on are dropped, the first `fadeIn` seconds of what is kept
// rise and the last `fadeOut` seconds fall, along equal-power curves (sine
// and cosine), so a fade sounds even. The song's end is not known before it
// comes: the last `fadeOut` seconds are held back until finish(). A loop, or
// a song to repeat, is held whole until finish(), then handed on as many
// times as it takes.
class SongEditor {
public:
    // Hands on frames that are ready; false stops the song.
    using Sink = std::function<bool(const float* samples, int frames)>;

    SongEditor(const SongEdit& edit, int sampleRate, int channels);

    // Whether a loop or a repetition held more than SongEdit::kLongestRepeated:
    // nothing is handed on then.
    bool tooLongToRepeat() const { return m_tooLong; }

    // For a file played in a loop: before a loop is handed on, `lead` is
    // given the last `frames` of it as written (fewer for a shorter loop),
    // the audio that leads into its start.
    void leadInto(int frames, Sink lead) {
        m_leadFrames = frames;
        m_lead = std::move(lead);
    }

    // Takes `frames` decoded frames. False when the sink asked to stop.
    bool add(const float* samples, int frames, const Sink& sink);
    // Whether the trim's end was reached: no later frame is wanted.
    bool ended() const { return m_end >= 0 && m_read >= m_end; }
    // Hands on what was held back, faded. False when the sink asked to stop.
    bool finish(const Sink& sink);

private:
    bool handOn(qsizetype frames, const Sink& sink);
    // The held loop with its seam blended, or the held song, `repeats` times.
    bool handOnRepeated(const Sink& sink);
    bool holdsWhole() const { return m_loopFrames >= 0 || m_fill; }

    const int m_channels;
    const qint64 m_preroll;    // frames before a loop's start, for its seam
    const qint64 m_loopFrames; // a loop's length, or -1
    const bool m_fill;
    const qint64 m_fillTo; // frames
    const qint64 m_mostHeld;
    bool m_tooLong = false;
    const qint64 m_start;      // the first frame kept
    const qint64 m_end;        // the first frame dropped again, or -1
    const qint64 m_fadeIn;     // frames
    const qint64 m_fadeOut;    // frames
    qint64 m_read = 0;         // frames taken so far
    qint64 m_emitted = 0;      // frames handed on so far
    std::vector<float> m_held; // kept frames not handed on yet
    int m_leadFrames = 0;
    Sink m_lead;
};
