// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A music pack's manifest, any bytes, and a manifest it takes written again
// is the same manifest; the same bytes as a cover's header; then as a zip
// file, every entry read within its bound.
#include "core/MusicPack.h"
#include "core/PictureSize.h"
#include "platform/ZipArchive.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzInput::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzInput::bytes(data, size);
    PackManifest manifest;
    if (MusicPack::decode(input, manifest).ok()) {
        PackManifest again;
        if (!MusicPack::decode(MusicPack::encode(manifest), again).ok() ||
            MusicPack::encode(again) != MusicPack::encode(manifest))
            std::abort();
        for (const PackSong& song : manifest.songs + manifest.pools)
            if (!MusicPack::IsPlainEntryName(song.file))
                std::abort();
        if (!manifest.cover.isEmpty() && !MusicPack::IsPlainEntryName(manifest.cover))
            std::abort();
    }
    if (const std::optional<PictureSize> picture = ReadPictureSize(input))
        if (picture->width <= 0 || picture->height <= 0)
            std::abort();
    // The same bytes as a pack file, read as applying a pack reads it: the
    // manifest within its bound, then each song it names within its size.
    ZipReader zip;
    if (!zip.open(FuzzInput::asFile(input, QStringLiteral("pack.zip"))).ok())
        return 0;
    const auto readEntry = [&zip](const QString& name, qint64 limit, QByteArray& bytes) {
        const std::optional<ZipReader::Entry> entry = zip.find(name);
        if (!entry || !entry->readable)
            return false;
        const Result read = zip.read(
            *entry, limit,
            [&bytes](QByteArrayView block) {
                bytes += block;
                return true;
            },
            [] { return Result(); });
        if (bytes.size() > limit)
            std::abort(); // past the bound it was given
        return read.ok();
    };
    QByteArray manifestBytes;
    PackManifest packed;
    if (!readEntry(MusicPack::kManifestName, MusicPack::kMaxManifestBytes, manifestBytes) ||
        !MusicPack::decode(manifestBytes, packed).ok())
        return 0;
    for (const PackSong& song : packed.songs) {
        QByteArray bytes;
        if (readEntry(song.file, song.size, bytes) && bytes.size() != song.size)
            std::abort(); // a song read whole that is not the size it was said to be
    }
    return 0;
}
