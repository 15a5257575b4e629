// SPDX-License-Identifier: GPL-3.0-or-later
// When a screen reader is quiet again, as the window estimates it: the echo of a key, which cuts
// what the reader was saying, then each result queued after it. The estimate's own figures are
// measured against Orca in app_e2e_screen_reader; here is how they add up.
#include <QTest>
#include <chrono>

#include "app/reader_speech.h"

using namespace std::chrono_literals;
using Key = ReaderSpeech::Key;
using Clock = ReaderSpeech::Clock;

namespace {

// A result of 25 characters: 400 ms of pause, then 25 × 68 ms.
const QString kMoscow = QStringLiteral("Москва, сегодня и завтра.");
constexpr auto kMoscowTime = 2100ms;

}  // namespace

class TestReaderSpeech final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void speakingTimeGrowsWithTheText() {
        QCOMPARE(speakingTime(kMoscow), kMoscowTime);
        QCOMPARE(speakingTime(QString()), 400ms);
    }

    void quietAgain_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("saidAtMs");  // after the key; -1: nothing said
        QTest::addColumn<int>("quietAtMs");
        QTest::newRow("Enter's echo") << int(Key::Enter) << -1 << 550;
        QTest::newRow("Ctrl's echo") << int(Key::Control) << -1 << 1000;
        QTest::newRow("the hot key's echo") << int(Key::AltShift) << -1 << 750;
        QTest::newRow("no key, nothing to wait for") << int(Key::None) << -1 << 0;
        QTest::newRow("a result queued after Enter's echo") << int(Key::Enter) << 20 << 2650;
        QTest::newRow("after Ctrl's") << int(Key::Control) << 20 << 3100;
        QTest::newRow("a result once the echo is over") << int(Key::Enter) << 1000 << 3100;
    }

    void quietAgain() {
        QFETCH(int, key);
        QFETCH(int, saidAtMs);
        QFETCH(int, quietAtMs);
        const Clock::time_point pressed = Clock::now();
        ReaderSpeech speech;
        speech.keyPressed(static_cast<Key>(key), pressed);
        if (saidAtMs >= 0) {
            speech.said(kMoscow, pressed + std::chrono::milliseconds{saidAtMs});
        }
        QCOMPARE(speech.quietAt(), pressed + std::chrono::milliseconds{quietAtMs});
    }

    // A key cuts what the reader was saying; results said together queue up.
    void aKeyCutsWhatWasQueued() {
        const Clock::time_point start = Clock::now();
        ReaderSpeech speech;
        speech.keyPressed(Key::Enter, start);
        speech.said(kMoscow, start);
        speech.said(kMoscow, start);
        QCOMPARE(speech.quietAt(), start + 550ms + 2 * kMoscowTime);
        speech.keyPressed(Key::Enter, start + 1s);
        QCOMPARE(speech.quietAt(), start + 1s + 550ms);
    }

    // A reader set to speak twice as fast is quiet in half the time; an absurd pace is held to
    // what a reader can take.
    void atTheReadersPace() {
        QCOMPARE(speakingTime(kMoscow, 0.5), kMoscowTime / 2);
        const Clock::time_point pressed = Clock::now();
        ReaderSpeech speech;
        speech.setPace(0.5);
        speech.keyPressed(Key::Enter, pressed);
        QCOMPARE(speech.quietAt(), pressed + 275ms);
        speech.said(kMoscow, pressed + 20ms);
        QCOMPARE(speech.quietAt(), pressed + 275ms + kMoscowTime / 2);
        speech.setPace(0);
        speech.keyPressed(Key::Control, pressed);
        QCOMPARE(speech.quietAt(), pressed + 100ms);
    }

    // However long the text, the wait ends within its bound.
    void aLongTextIsBounded() {
        const Clock::time_point start = Clock::now();
        ReaderSpeech speech;
        speech.said(QString(500, QLatin1Char('a')), start);
        QCOMPARE(speech.quietAt(), start + ReaderSpeech::kLongestWait);
    }
};

QTEST_APPLESS_MAIN(TestReaderSpeech)
#include "test_reader_speech.moc"
