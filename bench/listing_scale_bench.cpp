// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Listing a music folder of N files, all MP3s in mixed letter case, as
// `--list` and 打开 do, against the floor of any listing in that order: the
// names read with readdir, each one's collation key made (the same collator)
// and sorted once. Prints for each N "N ours_ms floor_ms", medians of runs
// taken in turn, warm cache for both.
//   listing_scale_bench FOLDER N...     (made, filled and removed by the bench)
#include "platform/FileManagerOrder.h"
#include "platform/QtFileService.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kRuns = 7;

struct Keyed {
    QCollatorSortKey key;
    QString name;
};

// readdir, the names that end in .mp3 in any case, keyed and sorted once.
qsizetype floorListing(const QByteArray& folder) {
    const QCollator collator = FileManagerCollator();
    std::vector<Keyed> keyed;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (entry->d_name[0] == '.' || length < 4 ||
            ::strcasecmp(entry->d_name + length - 4, ".mp3"))
            continue;
        QString name = QString::fromUtf8(entry->d_name, qsizetype(length));
        keyed.push_back({collator.sortKey(name), std::move(name)});
    }
    ::closedir(dir);
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return qsizetype(keyed.size());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool fill(const QString& folder, int files) {
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray base = QFile::encodeName(folder);
    for (int i = 0; i < files; ++i) {
        // Names as games and rips have them: words, numbers, either case.
        const QByteArray name = base + "/" + (i % 3 ? "Track " : "BGM_") +
                                QByteArray::number(i * 7919 % files) + (i % 5 ? ".mp3" : ".MP3");
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: listing_scale_bench FOLDER N...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int a = 2; a < argc; ++a) {
        const int files = std::atoi(argv[a]);
        if (files <= 0 || !fill(folder, files)) {
            std::fprintf(stderr, "listing_scale_bench: cannot make %d files in %s\n", files,
                         argv[1]);
            return 1;
        }
        QtFileService service;
        std::vector<double> ours;
        std::vector<double> floor;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            const FileListing listing =
                service.listFiles(folder, QStringLiteral("*.mp3"), ListingOrder::FileManager);
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            const qsizetype found = floorListing(QFile::encodeName(folder));
            floor.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (listing.names.size() != files || found != files) {
                std::fprintf(stderr, "listing_scale_bench: listed %lld and %lld of %d\n",
                             static_cast<long long>(listing.names.size()),
                             static_cast<long long>(found), files);
                return 1;
            }
        }
        std::printf("%d %.2f %.2f\n", files, median(ours), median(floor));
        std::fflush(stdout);
    }
    QDir(folder).removeRecursively();
    return 0;
}
