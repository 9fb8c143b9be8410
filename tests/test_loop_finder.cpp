// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/LoopFinder.h"
#include "support/LoopingSong.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <random>

Q_DECLARE_METATYPE(LoopingSong)

class LoopFinderTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever the tempo and the section, the loop found spans whole
    // sections to 10 ms, lies where the section repeats, and is 30 s or
    // longer where the song holds one.
    void aLoopIsAWholeNumberOfSections_data() {
        QTest::addColumn<LoopingSong>("song");
        const auto song = [](double beat, int bars, int repeats, unsigned seed) {
            LoopingSong made;
            made.rate = LoopFinder::kRate;
            made.beat = beat;
            made.barsInSection = bars;
            made.repeats = repeats;
            made.seed = seed;
            return made;
        };
        QTest::newRow("120 bpm, 8 s section, 5 times") << song(0.5, 4, 5, 1);
        QTest::newRow("150 bpm, 6.4 s section, 6 times") << song(0.4, 4, 6, 2);
        QTest::newRow("100 bpm, 4.8 s section, 8 times") << song(0.6, 2, 8, 3);
        QTest::newRow("120 bpm, 16 s section, 3 times") << song(0.5, 8, 3, 4);
        QTest::newRow("90 bpm, 10.7 s section, 2 times") << song(2.0 / 3, 4, 2, 5);
    }
    void aLoopIsAWholeNumberOfSections() {
        QFETCH(LoopingSong, song);
        FoundLoop loop;
        QVERIFY(LoopFinder::find(song.samples(), loop));
        const double sections = (loop.end - loop.start) / song.sectionSeconds();
        QVERIFY2(std::lround(sections) >= 1, qPrintable(QString::number(sections)));
        const double off =
            std::abs(sections - double(std::lround(sections))) * song.sectionSeconds();
        QVERIFY2(off <= 0.010, qPrintable(QStringLiteral("%1 s from whole sections, loop %2–%3")
                                              .arg(off)
                                              .arg(loop.start)
                                              .arg(loop.end)));
        // Where the music repeats: not in the intro (its last beat may blend
        // in), nor in the outro.
        QVERIFY2(loop.start >= song.introEnds() - song.beat,
                 qPrintable(QString::number(loop.start)));
        QVERIFY2(loop.end <= song.repeatsEnd() + 0.05, qPrintable(QString::number(loop.end)));
        const double longestThere =
            std::floor((song.repeatsEnd() - song.introEnds()) / song.sectionSeconds()) *
            song.sectionSeconds();
        // The finder listens to some seconds around the start and the end.
        if (longestThere - song.sectionSeconds() >= LoopFinder::kPreferredLoop + 5)
            QVERIFY2(loop.end - loop.start >= LoopFinder::kPreferredLoop,
                     qPrintable(QString::number(loop.end - loop.start)));
        QVERIFY2(loop.score >= 0.8 && loop.score <= 1, qPrintable(QString::number(loop.score)));
    }

    // Music that never repeats has no loop: noise, a glide of pitch.
    void musicThatNeverRepeatsHasNoLoop_data() {
        QTest::addColumn<std::vector<float>>("samples");
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0F, 0.2F);
        std::vector<float> hiss(std::size_t(40 * LoopFinder::kRate));
        for (float& sample : hiss)
            sample = noise(random);
        QTest::newRow("noise") << hiss;
        std::vector<float> glide(std::size_t(40 * LoopFinder::kRate));
        double phase = 0;
        for (std::size_t i = 0; i < glide.size(); ++i) {
            phase +=
                2 * M_PI * (110 + 2000.0 * double(i) / double(glide.size())) / LoopFinder::kRate;
            glide[i] = float(0.3 * std::sin(phase));
        }
        QTest::newRow("glide") << glide;
        QTest::newRow("silence") << std::vector<float>(std::size_t(40 * LoopFinder::kRate), 0.0F);
        QTest::newRow("too short") << std::vector<float>(std::size_t(5 * LoopFinder::kRate), 0.1F);
    }
    void musicThatNeverRepeatsHasNoLoop() {
        QFETCH(std::vector<float>, samples);
        FoundLoop loop;
        QVERIFY2(
            !LoopFinder::find(samples, loop),
            qPrintable(QStringLiteral("%1–%2 (%3)").arg(loop.start).arg(loop.end).arg(loop.score)));
    }

    // Asked to stop, it stops at once and finds nothing.
    void findingStopsWhenAsked() {
        LoopingSong long_;
        long_.rate = LoopFinder::kRate;
        long_.repeats = 30;
        const std::vector<float> samples = long_.samples();
        int asked = 0;
        FoundLoop loop;
        QVERIFY(!LoopFinder::find(samples, loop, [&] { return ++asked < 3; }));
        QCOMPARE(asked, 3);
    }
};

QTEST_GUILESS_MAIN(LoopFinderTest)
#include "test_loop_finder.moc"
