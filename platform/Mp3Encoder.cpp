// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Mp3Encoder.h"

#include <QFileDevice>

#ifdef TESSAROON_HAVE_LAME
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

struct Mp3Encoder::State {
    lame_global_flags* lame = nullptr;
    QFileDevice* out = nullptr;
    int channels = 2;
    qint64 start = 0; // where the first frame, LAME's Info tag, goes
    std::vector<unsigned char> buffer;
    bool wraps = false;
    std::vector<float> head; // the first frame's worth of samples, when it wraps
    qint64 fed = 0;          // sample frames, the lead's among them
    int leading = 0;         // sample frames of the lead
    int fadeFrames = 0;      // of the head's fade out
    Result encode(const float* interleaved, int frames);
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

Result Mp3Encoder::start(const Mp3Target& target, QFileDevice& out, bool wraps) {
    State& state = *m_state;
    if (target.channels < 1 || target.channels > 2 || target.sampleRate <= 0)
        return {Failure::WriteFailed, QStringLiteral("no such MP3 format"), out.fileName()};
    state.lame = lame_init();
    if (!state.lame)
        return {Failure::WriteFailed, QStringLiteral("LAME could not start"), out.fileName()};
    lame_global_flags* lame = state.lame;
    lame_set_in_samplerate(lame, target.sampleRate);
    lame_set_out_samplerate(lame, target.sampleRate);
    lame_set_num_channels(lame, target.channels);
    lame_set_mode(lame, target.channels == 1 ? MONO : JOINT_STEREO);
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
    state.out = &out;
    state.channels = target.channels;
    state.start = out.pos();
    state.wraps = wraps;
    state.fadeFrames = std::max(1, target.sampleRate / 100); // 10 ms
    return {};
}

Result Mp3Encoder::lead(const float* interleaved, int frames) {
    State& state = *m_state;
    if (!state.wraps || state.fed > 0 || frames <= 0)
        return {};
    // At most what the tag's 12 bits of delay have room for beside LAME's own.
    frames = std::min(frames, 0x0FFF - lame_get_encoder_delay(state.lame));
    // Not faded in: the encoder spreads its first samples back into the
    // silence it starts with, which is then shorter (8 ms rather than 25 at
    // 44.1 kHz), and no step comes of it.
    state.leading = frames;
    state.fed += frames;
    return state.encode(interleaved, frames);
}

Result Mp3Encoder::add(const float* interleaved, int frames) {
    State& state = *m_state;
    if (frames <= 0)
        return {};
    if (state.wraps) {
        const size_t wanted = size_t(lame_get_framesize(state.lame)) * size_t(state.channels);
        const size_t taken =
            std::min(wanted - std::min(wanted, state.head.size()), size_t(frames) * state.channels);
        state.head.insert(state.head.end(), interleaved, interleaved + taken);
    }
    state.fed += frames;
    return state.encode(interleaved, frames);
}

Result Mp3Encoder::State::encode(const float* interleaved, int frames) {
    State& state = *this;
    // The worst case LAME's documentation gives for a buffer of encoded bytes.
    state.buffer.resize(size_t(frames) * 5 / 4 + 7200);
    const int size = int(state.buffer.size());
    int encoded = 0;
    if (state.channels == 2) {
        encoded = lame_encode_buffer_interleaved_ieee_float(state.lame, interleaved, frames,
                                                            state.buffer.data(), size);
    } else {
        encoded = lame_encode_buffer_ieee_float(state.lame, interleaved, nullptr, frames,
                                                state.buffer.data(), size);
    }
    if (encoded < 0)
        return {Failure::WriteFailed, QStringLiteral("LAME failed (%1)").arg(encoded),
                state.out->fileName()};
    if (encoded > 0 &&
        state.out->write(reinterpret_cast<const char*>(state.buffer.data()), encoded) != encoded)
        return cannotWrite(*state.out);
    return {};
}

Result Mp3Encoder::finish() {
    State& state = *m_state;
    // LAME pads the last frame with silence, then 576 samples more. Fed the
    // file's own start up to a frame's end instead, it pads 576 alone: a
    // player that ignores the tag hears 1-2 ms of silence there (and the
    // silence the encoder and decoder start with, which no input fills).
    // Its last few milliseconds fade out: cut off, the encoder makes a step
    // of most of the song's height into the silence.
    int following = 0;
    if (state.wraps && !state.head.empty()) {
        const int frameSize = lame_get_framesize(state.lame);
        following = int((frameSize - state.fed % frameSize) % frameSize);
        if (following < state.fadeFrames)
            following += frameSize;
        std::vector<float> head;
        while (head.size() < size_t(following) * size_t(state.channels))
            head.insert(head.end(), state.head.begin(), state.head.end());
        head.resize(size_t(following) * size_t(state.channels));
        const int fade = std::min(following, state.fadeFrames);
        for (int i = 0; i < fade; ++i) {
            const auto gain = float(std::cos(std::numbers::pi / 2 * (i + 0.5) / fade));
            for (int c = 0; c < state.channels; ++c)
                head[size_t(following - fade + i) * size_t(state.channels) + size_t(c)] *= gain;
        }
        if (Result added = state.encode(head.data(), following); !added.ok())
            return added;
    }
    state.buffer.resize(7200);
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
    const size_t made = needed ? lame_get_lametag_frame(state.lame, tag.data(), tag.size()) : 0;
    if ((following > 0 || state.leading > 0) &&
        (made == 0 || made > tag.size() ||
         !extendTag(tag.data(), qsizetype(made), state.leading, following)))
        return {Failure::WriteFailed, QStringLiteral("LAME's tag is not as expected"),
                state.out->fileName()};
    if (made > 0 && made <= tag.size()) {
        const qint64 end = state.out->pos();
        if (!state.out->seek(state.start) ||
            state.out->write(reinterpret_cast<const char*>(tag.data()), qint64(made)) !=
                qint64(made) ||
            !state.out->seek(end))
            return cannotWrite(*state.out);
    }
    return {};
}

namespace {
// LAME's checksum of its tag: CRC-16 with the polynomial 0x8005, bits taken
// lowest first, from 0 (Qt's qChecksum offers only ISO 3309's and V.41's).
quint16 lameCrc(const unsigned char* bytes, qsizetype size) {
    quint16 crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}
} // namespace

bool Mp3Encoder::extendTag(unsigned char* tag, qsizetype size, int moreDelay, int morePadding) {
    // The Info header after the frame's side information, then its fields
    // as its flags say, then LAME's 36 bytes ending in their checksum.
    qsizetype info = -1;
    for (qsizetype at = 4; at + 8 <= std::min<qsizetype>(size, 64); ++at)
        if (std::memcmp(tag + at, "Info", 4) == 0 || std::memcmp(tag + at, "Xing", 4) == 0) {
            info = at;
            break;
        }
    if (info < 0)
        return false;
    const quint32 flags = quint32(tag[info + 4]) << 24 | quint32(tag[info + 5]) << 16 |
                          quint32(tag[info + 6]) << 8 | quint32(tag[info + 7]);
    const qsizetype lame = info + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) +
                           ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    constexpr qsizetype kDelayAndPadding = 21;
    constexpr qsizetype kChecksum = 34;
    if (lame + kChecksum + 2 > size || std::memcmp(tag + lame, "LAME", 4) != 0 ||
        lameCrc(tag, lame + kChecksum) !=
            quint16(tag[lame + kChecksum] << 8 | tag[lame + kChecksum + 1]))
        return false;
    // Twelve bits each: the delay, then the padding.
    unsigned char* field = tag + lame + kDelayAndPadding;
    const int delay = field[0] << 4 | field[1] >> 4;
    const int padding = (field[1] & 0x0F) << 8 | field[2];
    if (moreDelay < 0 || morePadding < 0 || delay + moreDelay > 0x0FFF ||
        padding + morePadding > 0x0FFF)
        return false;
    const int newDelay = delay + moreDelay;
    const int newPadding = padding + morePadding;
    field[0] = static_cast<unsigned char>(newDelay >> 4);
    field[1] = static_cast<unsigned char>((newDelay & 0x0F) << 4 | newPadding >> 8);
    field[2] = static_cast<unsigned char>(newPadding & 0xFF);
    const quint16 crc = lameCrc(tag, lame + kChecksum);
    tag[lame + kChecksum] = static_cast<unsigned char>(crc >> 8);
    tag[lame + kChecksum + 1] = static_cast<unsigned char>(crc & 0xFF);
    return true;
}

#else

// Built without LAME (a Windows build whose libraries do not include it yet).
struct Mp3Encoder::State {};

Mp3Encoder::Mp3Encoder() : m_state(std::make_unique<State>()) {}

Mp3Encoder::~Mp3Encoder() = default;

bool Mp3Encoder::available() {
    return false;
}

Result Mp3Encoder::start(const Mp3Target&, QFileDevice& out, bool) {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), out.fileName()};
}

// No file name is given here, since start keeps no device in this build.
Result Mp3Encoder::add(const float*, int) {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), {}};
}

Result Mp3Encoder::finish() {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), {}};
}

Result Mp3Encoder::lead(const float*, int) {
    return {Failure::WriteFailed, QStringLiteral("built without LAME"), {}};
}

bool Mp3Encoder::extendTag(unsigned char*, qsizetype, int, int) {
    return false;
}

#endif
