// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileManagerOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Names handed to the keying thread at a time: a handover costs a lock and a
// wake-up, a few keys' worth.
constexpr qsizetype kBatch = 128;

QCollator fileManagerCollator() {
    // Qt collates the C locale by code point, ignoring numeric mode; a plain
    // English collation stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

// Each name's sort key once, then plain comparisons: thousands of names
// collated pair by pair cost more than reading the folder. Each batch is
// merged into the names keyed before, so that little is left to do once the
// folder is read.
struct Keyed {
    QCollatorSortKey key;
    QString name;
};

bool before(const Keyed& a, const Keyed& b) {
    const int order = a.key.compare(b.key);
    return order != 0 ? order < 0 : a.name < b.name;
}

// Keys `names` and merges them into `keyed`, which is in order and stays so.
void keyInto(const QCollator& collator, QStringList& names, std::vector<Keyed>& keyed) {
    const size_t sorted = keyed.size();
    for (QString& name : names)
        keyed.push_back({collator.sortKey(name), std::move(name)});
    names.clear();
    const auto middle = keyed.begin() + std::ptrdiff_t(sorted);
    std::sort(middle, keyed.end(), before);
    std::inplace_merge(keyed.begin(), middle, keyed.end(), before);
}
} // namespace

// The thread that makes the keys, and what it shares with the caller.
struct FileManagerOrder::Keying {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<QStringList> waiting; // guarded by `lock`
    bool finished = false;            // guarded by `lock`: no more names come
    std::vector<Keyed> keyed;         // the thread's alone until it is joined
    std::thread thread;

    Keying() : thread([this] { run(); }) {}
    ~Keying() {
        finish();
        if (thread.joinable())
            thread.join();
    }
    void finish() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            finished = true;
        }
        wake.notify_one();
    }
    std::vector<Keyed> join() {
        thread.join();
        return std::move(keyed);
    }
    void run() {
        // The collator is the thread's own: QCollator is not shared across threads.
        const QCollator collator = fileManagerCollator();
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return finished || !waiting.empty(); });
            if (waiting.empty())
                return;
            std::vector<QStringList> batches = std::exchange(waiting, {});
            guard.unlock();
            for (QStringList& batch : batches)
                keyInto(collator, batch, keyed);
            guard.lock();
        }
    }
};

FileManagerOrder::FileManagerOrder() = default;
FileManagerOrder::~FileManagerOrder() = default;

void FileManagerOrder::add(QString name) {
    m_batch.push_back(std::move(name));
    if (m_batch.size() >= kBatch)
        handOver();
}

void FileManagerOrder::handOver() {
    if (!m_keying)
        m_keying = std::make_unique<Keying>();
    {
        const std::lock_guard<std::mutex> guard(m_keying->lock);
        m_keying->waiting.push_back(std::exchange(m_batch, {}));
    }
    m_keying->wake.notify_one();
}

QStringList FileManagerOrder::take() {
    std::vector<Keyed> keyed;
    if (m_keying) {
        // The last names are keyed here meanwhile, rather than handed over.
        std::unique_ptr<Keying> keying = std::move(m_keying);
        keying->finish();
        std::vector<Keyed> last;
        last.reserve(size_t(m_batch.size()));
        keyInto(fileManagerCollator(), m_batch, last);
        keyed = keying->join();
        const size_t sorted = keyed.size();
        std::move(last.begin(), last.end(), std::back_inserter(keyed));
        std::inplace_merge(keyed.begin(), keyed.begin() + std::ptrdiff_t(sorted), keyed.end(),
                           before);
    } else {
        keyed.reserve(size_t(m_batch.size()));
        keyInto(fileManagerCollator(), m_batch, keyed);
    }
    QStringList names;
    names.reserve(qsizetype(keyed.size()));
    for (Keyed& entry : keyed)
        names.push_back(std::move(entry.name));
    return names;
}
