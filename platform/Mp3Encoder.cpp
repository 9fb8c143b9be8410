// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Mp3Encoder.h"

#include <QFileDevice>

#ifdef TESSAROON_HAVE_LAME
#include <lame/lame.h>

#include <vector>

// Encodes float samples to MP3 through LAME and writes the bytes to a device the caller owns. The
// calls run start, add as often as needed, then finish; add and finish use the LAME handle and the
// device unchecked, so start must have succeeded first. The device must outlive them and be
// seekable, because finish goes back to the first frame to fill in the Info tag. Without LAME the
// same methods exist, but each step fails.
struct Mp3Encoder::State {
    lame_global_flags* lame = nullptr;
    QFileDevice* out = nullptr;
    int channels = 2;
    qint64 start = 0; // where the first frame, LAME's Info tag, goes
    std::vector<unsigned char> buffer;
    ~State() {
        if (lame)
            lame_close(lame);
    }
};

namespace {
Result cannotWrite(QFileDevice& out) {
    // Qt reports a write that ran out of space as ResourceError, hence DiskFull.
    return {out.error() == QFileDevice::ResourceError ? Failure::DiskFull : Failure::WriteFailed,
            out.errorString(), out.fileName()};
}
} // namespace

Mp3Encoder::Mp3Encoder() : m_state(std::make_unique<State>()) {}

Mp3Encoder::~Mp3Encoder() = default;

bool Mp3Encoder::available() {
    return true;
}

Result Mp3Encoder::start(const Mp3Target& target, QFileDevice& out) {
    State& state = *m_state;
    if (target.channels < 1 || target.channels > 2 || target.sampleRate <= 0)
        return {Failure::WriteFailed, QStringLiteral("no such MP3 format"), out.fileName()};
    state.lame = lame_init();
    if (!state.lame)
        return {Failure::WriteFailed, QStringLiteral("LAME could not start"), out.fileName()};
    lame_global_flags* lame = state.lame;
    // Input and output rates are set alike, so LAME does not resample.
    lame_set_in_samplerate(lame, target.sampleRate);
    lame_set_out_samplerate(lame, target.sampleRate);
    lame_set_num_channels(lame, target.channels);
    lame_set_mode(lame, target.channels == 1 ? MONO : JOINT_STEREO);
    // A bitrate of zero or less selects variable bitrate at quality 2, on a scale where 0 is best.
    if (target.cbrKbps > 0) {
        lame_set_VBR(lame, vbr_off);
        lame_set_brate(lame, target.cbrKbps);
    } else {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_quality(lame, 2.0f);
    }
    // The Info tag, and no ID3 tag: games that read MP3 themselves may not
    // skip one.
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0)
        return {Failure::WriteFailed, QStringLiteral("LAME refused the format"), out.fileName()};
    // The device is kept only once LAME has accepted the settings. Its current position, not zero,
    // is taken as the start, so bytes already written before it stay intact when the tag is filled
    // in.
    state.out = &out;
    state.channels = target.channels;
    state.start = out.pos();
    return {};
}

Result Mp3Encoder::add(const float* interleaved, int frames) {
    State& state = *m_state;
    if (frames <= 0)
        return {};
    // The worst case LAME's documentation gives for a buffer of encoded bytes.
    state.buffer.resize(size_t(frames) * 5 / 4 + 7200);
    // For 1152 frames the buffer holds 1152 * 5 / 4 + 7200 = 8640 bytes. It is kept between calls,
    // so blocks of equal size reuse its memory.
    const int size = int(state.buffer.size());
    int encoded = 0;
    if (state.channels == 2) {
        encoded = lame_encode_buffer_interleaved_ieee_float(state.lame, interleaved, frames,
                                                            state.buffer.data(), size);
    } else {
        // With one channel the interleaved samples are already one plain run, and LAME needs no
        // right channel.
        encoded = lame_encode_buffer_ieee_float(state.lame, interleaved, nullptr, frames,
                                                state.buffer.data(), size);
    }
    if (encoded < 0)
        return {Failure::WriteFailed, QStringLiteral("LAME failed (%1)").arg(encoded),
                state.out->fileName()};
    // Zero encoded bytes is no error: LAME holds samples back until it has enough for a frame.
    if (encoded > 0 &&
        state.out->write(reinterpret_cast<const char*>(state.buffer.data()), encoded) != encoded)
        return cannotWrite(*state.out);
    return {};
}

Result Mp3Encoder::finish() {
    State& state = *m_state;
    state.buffer.resize(7200);
    // Drains the samples LAME still holds, padding the last frame. This comes before the tag,
    // which describes the whole stream.
    const int flushed =
        lame_encode_flush(state.lame, state.buffer.data(), int(state.buffer.size()));
    if (flushed < 0)
        return {Failure::WriteFailed, QStringLiteral("LAME failed (%1)").arg(flushed),
                state.out->fileName()};
    if (flushed > 0 &&
        state.out->write(reinterpret_cast<const char*>(state.buffer.data()), flushed) != flushed)
        return cannotWrite(*state.out);
    // LAME left an empty frame of the Info tag's size at the start.
    const size_t needed = lame_get_lametag_frame(state.lame, nullptr, 0);
    std::vector<unsigned char> tag(needed);
    // The first call, with no buffer, only asks for the size; this one fills the tag. Zero means
    // there is no tag to write, and a result above the buffer's size means nothing was copied into
    // it.
    const size_t made = needed ? lame_get_lametag_frame(state.lame, tag.data(), tag.size()) : 0;
    if (made > 0 && made <= tag.size()) {
        // The tag overwrites the placeholder in place, then the position returns to the end, so
        // whatever the caller writes next follows the audio.
        const qint64 end = state.out->pos();
        if (!state.out->seek(state.start) ||
            state.out->write(reinterpret_cast<const char*>(tag.data()), qint64(made)) !=
                qint64(made) ||
            !state.out->seek(end))
            return cannotWrite(*state.out);
    }
    return {};
}

#else

// Built without LAME (a Windows build whose libraries do not include it yet).
struct Mp3Encoder::State {};

Mp3Encoder::Mp3Encoder() : m_state(std::make_unique<State>()) {}

Mp3Encoder::~Mp3Encoder() = default;

bool Mp3Encoder::available() {
    return false;
}

Result Mp3Encoder::start(const Mp3Target&, QFileDevice& out) {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), out.fileName()};
}

// No file name is given here, since start keeps no device in this build.
Result Mp3Encoder::add(const float*, int) {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), {}};
}

Result Mp3Encoder::finish() {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), {}};
}

#endif
