// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/skip.h"

#include <QTest>

using namespace std::chrono_literals;
using Result = playback::Skip::Result;

// QTest::addColumn accepts only types known to Qt's meta-object system, so the "result" column
// needs this declaration, at global scope and ahead of its first use.
Q_DECLARE_METATYPE(playback::Skip::Result)

class SkipTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void skipFrom_data();
    void skipFrom();
};

// Times are in milliseconds, and a negative byMs skips back. With whole true, receivedMs is the
// full length; with false, more sound may still come.
void SkipTest::skipFrom_data() {
    QTest::addColumn<int>("positionMs");
    QTest::addColumn<int>("receivedMs");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("byMs");
    QTest::addColumn<int>("toMs");
    QTest::addColumn<Result>("result");
    QTest::newRow("back") << 10000 << 20000 << true << -5000 << 5000 << Result::Moved;
    // 5000 - 5000 lands exactly on 0, which already counts as ToStart, not Moved.
    QTest::newRow("back to the very start")
        << 5000 << 20000 << true << -5000 << 0 << Result::ToStart;
    // 3000 - 5000 would be -2000; the place is held at 0.
    QTest::newRow("back, less far than asked")
        << 3000 << 20000 << true << -5000 << 0 << Result::ToStart;
    QTest::newRow("back at the start") << 0 << 20000 << true << -5000 << 0 << Result::ToStart;
    QTest::newRow("forward") << 10000 << 20000 << true << 5000 << 15000 << Result::Moved;
    QTest::newRow("forward, just short of the end")
        << 14999 << 20000 << true << 5000 << 19999 << Result::Moved;
    // 15000 + 5000 equals the length, so the position stays at 15000; one millisecond less, as in
    // the row above, still moves.
    QTest::newRow("forward onto the end")
        << 15000 << 20000 << true << 5000 << 15000 << Result::AtEnd;
    QTest::newRow("forward at the end") << 20000 << 20000 << true << 5000 << 20000 << Result::AtEnd;
    // 8000 is beyond the 6000 received, but the stream is not whole: the skip stops at 6000 and is
    // Moved, not AtEnd.
    QTest::newRow("forward past what has come so far")
        << 3000 << 6000 << false << 5000 << 6000 << Result::Moved;
    QTest::newRow("forward within what has come so far")
        << 3000 << 9000 << false << 5000 << 8000 << Result::Moved;
    QTest::newRow("back while it still comes")
        << 8000 << 9000 << false << -5000 << 3000 << Result::Moved;
}

// Each QFETCH must match a column's name and type in skipFrom_data().
void SkipTest::skipFrom() {
    QFETCH(int, positionMs);
    QFETCH(int, receivedMs);
    QFETCH(bool, whole);
    QFETCH(int, byMs);
    QFETCH(int, toMs);
    QFETCH(Result, result);
    const playback::Skip skip = playback::skipFrom(std::chrono::milliseconds{positionMs},
                                                   {std::chrono::milliseconds{receivedMs}, whole},
                                                   std::chrono::milliseconds{byMs});
    QCOMPARE(skip.position, std::chrono::milliseconds{toMs});
    QCOMPARE(skip.result, result);
}

QTEST_GUILESS_MAIN(SkipTest)
#include "test_skip.moc"
