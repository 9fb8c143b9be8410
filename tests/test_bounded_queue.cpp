// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/BoundedQueue.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class BoundedQueueTest : public QObject {
    Q_OBJECT

private slots:
    // However far ahead the maker runs, no more than the queue's capacity
    // waits (one more may be in the maker's hand), and every item arrives,
    // in order.
    void aFastMakerWaitsForRoomAndNothingIsLost() {
        constexpr int kItems = 20000;
        constexpr int kCapacity = 3;
        BoundedQueue<int> queue(kCapacity);
        std::atomic<int> taken = 0;
        std::atomic<int> mostAhead = 0;
        std::atomic<bool> allPushed = true;
        std::thread maker([&] {
            for (int i = 0; i < kItems; ++i) {
                allPushed = queue.push(i) && allPushed;
                mostAhead = std::max(mostAhead.load(), i + 1 - taken.load());
            }
            queue.close();
        });
        std::vector<int> received;
        while (const std::optional<int> item = queue.pop()) {
            received.push_back(*item);
            ++taken;
        }
        maker.join();
        QVERIFY(allPushed);
        QCOMPARE(int(received.size()), kItems);
        for (int i = 0; i < kItems; ++i)
            QCOMPARE(received[size_t(i)], i);
        QVERIFY2(mostAhead <= kCapacity + 1, qPrintable(QString::number(mostAhead)));
    }

    // Closed, the queue still hands over what waits, then says it ended;
    // taken in batches, everything waiting comes at once.
    void aClosedQueueHandsOverWhatWaitsThenEnds() {
        BoundedQueue<QString> queue(BoundedQueue<QString>::kUnbounded);
        QVERIFY(queue.push(QStringLiteral("a")));
        QVERIFY(queue.push(QStringLiteral("b")));
        QVERIFY(queue.push(QStringLiteral("c")));
        QCOMPARE(queue.pop(), std::optional(QStringLiteral("a")));
        queue.close();
        QCOMPARE(queue.popAll(), std::vector<QString>({QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(queue.popAll().empty());
        QCOMPARE(queue.pop(), std::nullopt);
    }

    // A taker that stops abandons the queue: a maker waiting for room is
    // turned away rather than left waiting for ever, and so is every later
    // one; what waited is dropped.
    void anAbandonedQueueTurnsTheMakerAway() {
        BoundedQueue<int> queue(1);
        QVERIFY(queue.push(1));
        std::atomic<bool> pushed = true;
        std::thread maker([&] { pushed = queue.push(2); }); // waits: the queue is full
        queue.abandon();
        maker.join();
        QVERIFY(!pushed);
        QVERIFY(!queue.push(3));
        QCOMPARE(queue.pop(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(BoundedQueueTest)
#include "test_bounded_queue.moc"
