// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The hand-over between a thread that makes work and one that does it, as the
// hashing, decoding and sorting pipelines have it: at most `capacity` items
// wait, so the maker waits while the queue is full and memory stays bounded
// whatever the input; the taker waits while it is empty. Closing it says no
// more items come: the taker takes what is left and then hears the end.
// Abandoning it says the taker stopped: the maker is turned away at once, and
// whatever waits is dropped. The standard library has no such queue, and Qt's
// are for signals between objects, not for two plain threads.
template <typename T> class BoundedQueue {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    explicit BoundedQueue(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Waits for room; false once the queue is abandoned, the item not taken.
    bool push(T item) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_items.size() < m_capacity || m_abandoned; });
        if (m_abandoned)
            return false;
        m_items.push_back(std::move(item));
        m_changed.notify_all();
        return true;
    }

    // The next item, or nothing once the queue is closed and empty, or
    // abandoned.
    std::optional<T> pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty() || m_closed || m_abandoned; });
        if (m_abandoned || m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return item;
    }

    // Every item waiting, at once, for a taker that works in batches; empty
    // once the queue is closed and empty, or abandoned.
    std::vector<T> popAll() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty() || m_closed || m_abandoned; });
        std::vector<T> items;
        if (m_abandoned)
            return items;
        items.reserve(m_items.size());
        std::move(m_items.begin(), m_items.end(), std::back_inserter(items));
        m_items.clear();
        m_changed.notify_all();
        return items;
    }

    void close() {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    void abandon() {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_items.clear();
        m_changed.notify_all();
    }

private:
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;    // guarded by m_mutex
    bool m_closed = false;    // guarded by m_mutex
    bool m_abandoned = false; // guarded by m_mutex
};
