// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileManagerOrder.h"

#include "platform/BoundedQueue.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Names handed to the keying thread at a time: a handover costs a lock and a
// wake-up, a few keys' worth.
constexpr qsizetype kBatch = 128;

// Each name's sort key once, then plain comparisons: thousands of names
// collated pair by pair cost more than reading the folder.
struct Keyed {
    QCollatorSortKey key;
    QString name;
};

bool before(const Keyed& a, const Keyed& b) {
    const int order = a.key.compare(b.key);
    return order != 0 ? order < 0 : a.name < b.name;
}

// Names keyed so far, as sorted runs, each at least twice as long as the one
// after it: a new batch is a short run at the end, and runs of about equal
// length are merged, as in a merge sort, so each name is moved about log N
// times in all (merging every batch into everything before cost N² / batch),
// and most of that while the folder is still being read.
class SortedRuns {
public:
    // Keys `names` (emptied) and adds them as a run.
    void add(const QCollator& collator, QStringList& names) {
        std::vector<Keyed> run;
        run.reserve(size_t(names.size()));
        for (QString& name : names)
            run.push_back({collator.sortKey(name), std::move(name)});
        names.clear();
        std::sort(run.begin(), run.end(), before);
        m_runs.push_back(std::move(run));
        while (m_runs.size() >= 2 && m_runs[m_runs.size() - 2].size() <= 2 * m_runs.back().size())
            mergeLastTwo();
    }
    void add(SortedRuns&& other) {
        for (std::vector<Keyed>& run : other.m_runs)
            m_runs.push_back(std::move(run));
        other.m_runs.clear();
    }
    // Every name, in order.
    std::vector<Keyed> take() {
        while (m_runs.size() >= 2)
            mergeLastTwo();
        std::vector<Keyed> all = m_runs.empty() ? std::vector<Keyed>{} : std::move(m_runs.back());
        m_runs.clear();
        return all;
    }

private:
    void mergeLastTwo() {
        std::vector<Keyed> last = std::move(m_runs.back());
        m_runs.pop_back();
        std::vector<Keyed>& into = m_runs.back();
        const size_t sorted = into.size();
        into.reserve(sorted + last.size());
        std::move(last.begin(), last.end(), std::back_inserter(into));
        std::inplace_merge(into.begin(), into.begin() + std::ptrdiff_t(sorted), into.end(), before);
    }

    std::vector<std::vector<Keyed>> m_runs;
};
} // namespace

QCollator FileManagerCollator() {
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

// The thread that makes the keys, and what it shares with the caller.
struct FileManagerOrder::Keying {
    // Not bounded: the names are in memory already, and a reader made to
    // wait for the keys would only end later.
    BoundedQueue<QStringList> waiting{BoundedQueue<QStringList>::kUnbounded};
    SortedRuns keyed; // the thread's alone until it is joined
    std::thread thread;

    Keying() : thread([this] { run(); }) {}
    ~Keying() {
        waiting.close();
        if (thread.joinable())
            thread.join();
    }
    SortedRuns join() {
        waiting.close();
        thread.join();
        return std::move(keyed);
    }
    void run() {
        // The collator is the thread's own: QCollator is not shared across threads.
        const QCollator collator = FileManagerCollator();
        for (std::vector<QStringList> batches = waiting.popAll(); !batches.empty();
             batches = waiting.popAll()) {
            for (QStringList& batch : batches)
                keyed.add(collator, batch);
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
    m_keying->waiting.push(std::exchange(m_batch, {}));
}

QStringList FileManagerOrder::take() {
    SortedRuns runs;
    if (m_keying) {
        // The last names are keyed here meanwhile, rather than handed over.
        std::unique_ptr<Keying> keying = std::move(m_keying);
        keying->waiting.close();
        SortedRuns last;
        last.add(FileManagerCollator(), m_batch);
        runs = keying->join();
        runs.add(std::move(last));
    } else {
        runs.add(FileManagerCollator(), m_batch);
    }
    std::vector<Keyed> keyed = runs.take();
    QStringList names;
    names.reserve(qsizetype(keyed.size()));
    for (Keyed& entry : keyed)
        names.push_back(std::move(entry.name));
    return names;
}
