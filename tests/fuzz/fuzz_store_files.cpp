// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own files, read back as the input they are: a game's record
// (a record it takes, written again, reads as the same record), a batch's
// journal of intents, the index of which game each record is of and its
// additions, the
// lines the loudness cache remembers, and a song's edit (an edit read,
// written again, reads as the same edit, every time within its bounds).
#include "core/LoudnessCache.h"
#include "core/SongEdit.h"
#include "core/store/GameRecord.h"
#include "core/store/IntentJournal.h"
#include "core/store/MovedGame.h"
#include "core/store/RecordIndex.h"

#include "FuzzInput.h"

#include <algorithm>
#include <array>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzInput::bytes(data, size);
    GameRecord record;
    if (RecordCodec::decode(input, record).ok()) {
        GameRecord again;
        if (!RecordCodec::decode(RecordCodec::encode(record), again).ok() ||
            RecordCodec::encode(again) != RecordCodec::encode(record))
            std::abort();
    }
    // A journal taken says one thing of each track, each a plain name.
    GameRecord intents;
    if (IntentJournal::decode(input, intents).ok())
        for (const QMap<QString, KeptTrack>* said : {&intents.tracks, &intents.removed})
            for (auto it = said->cbegin(); it != said->cend(); ++it)
                if (!IsPlainTrackName(it.key()) || it.key() != it->trackName ||
                    (intents.tracks.contains(it.key()) && intents.removed.contains(it.key())))
                    std::abort();
    bool found = false;
    if (!RecordIndex::decode(input, &found).isEmpty() && !found)
        std::abort();
    // Additions: no more pairs than whole ones said.
    QMap<QString, QString> added;
    if (const qsizetype whole = RecordIndex::decodeAdditions(input, added);
        whole < 0 || added.size() > whole)
        std::abort();
    // A stamp read is one written again the same: nothing of it is lost or
    // made up between the two.
    if (const std::optional<RecordIndex::Stamp> stamp = RecordIndex::decodeStamp(input)) {
        const std::optional<RecordIndex::Stamp> again =
            RecordIndex::decodeStamp(RecordIndex::encodeStamp(*stamp));
        const auto same = [](const FileIdentity& one, const FileIdentity& other) {
            return one.valid == other.valid && one.device == other.device &&
                   one.file == other.file && one.size == other.size &&
                   one.modifiedNs == other.modifiedNs && one.changedNs == other.changedNs;
        };
        if (!again || !same(again->folder, stamp->folder) || !same(again->index, stamp->index) ||
            !same(again->additions, stamp->additions))
            std::abort();
    }
    // Spelling keys read are whole keys, in order.
    if (const std::optional<QByteArray> keys = RecordIndex::decodeSpellingKeys(input))
        if (keys->size() % 8 != 0 ||
            !std::is_sorted(
                reinterpret_cast<const std::array<unsigned char, 8>*>(keys->data()),
                reinterpret_cast<const std::array<unsigned char, 8>*>(keys->data() + keys->size())))
            std::abort();
    // A note of where a search looked, read, is one written again the same,
    // and names no record outside the records' folder.
    if (const std::optional<MovedGameSearch::Note> note = MovedGameSearch::decodeNote(input)) {
        const std::optional<MovedGameSearch::Note> again =
            MovedGameSearch::decodeNote(MovedGameSearch::encodeNote(*note));
        if (!again || again->lone != note->lone || again->added != note->added ||
            again->listed.size() != note->listed.size() || !(again->index == note->index))
            std::abort();
        for (auto it = note->lone.cbegin(); it != note->lone.cend(); ++it)
            if (it.key().contains(u'/') || it.key().startsWith(u'.'))
                std::abort();
    }
    if (const std::optional<SongEdit> edit = DecodeSongEdit(input)) {
        if (DecodeSongEdit(EncodeSongEdit(*edit)) != edit || edit->trimStart < 0 ||
            edit->fadeIn > SongEdit::kLongestFade || edit->fadeOut > SongEdit::kLongestFade ||
            (edit->loop && (edit->loop->second - edit->loop->first < SongEdit::kShortestTrim ||
                            edit->crossfade > SongEdit::kLongestCrossfade)))
            std::abort();
    }
    if (const std::optional<Loudness> loudness = LoudnessLines::readLoudness(input))
        if (!std::isfinite(loudness->peak) || loudness->peak < 0)
            std::abort();
    if (const std::optional<LoudnessLines::PathRecord> path = LoudnessLines::readPathRecord(input))
        if (!IsDigest(path->sha256))
            std::abort();
    return 0;
}
