// SPDX-License-Identifier: GPL-3.0-or-later
// The pacing of requests within the weather server's limits per minute and per hour: how long a
// request waits after the ones sent before it, on a clock of the test's own.
#include <QTest>

#include "weather/call_pacer.h"

namespace {

using Clock = weather::CallPacer::Clock;
using std::chrono::seconds;

// One request counts as many calls against the limits, so a single one can use up much or all of a
// minute's share.
struct Sent {
    int at;  // seconds from the start
    double calls;
};

}  // namespace

// QTest keeps column values by metatype. The macro specialises a template and so must stand
// outside the namespace above.
Q_DECLARE_METATYPE(QList<Sent>)

class TestCallPacer final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void delay_data() {
        QTest::addColumn<double>("perMinute");
        QTest::addColumn<double>("perHour");
        QTest::addColumn<QList<Sent>>("sent");
        QTest::addColumn<int>("at");
        QTest::addColumn<double>("calls");
        QTest::addColumn<int>("delay");  // seconds
        QTest::newRow("first request") << 600.0 << 5000.0 << QList<Sent>{} << 0 << 100.0 << 0;
        QTest::newRow("within the minute's limit")
            << 600.0 << 5000.0 << QList<Sent>{{0, 100}, {1, 400}} << 2 << 100.0 << 0;
        // By second 5 the 600 calls are used up; the first 100 leave at second 60, which is 60 -
        // 10 = 50 seconds away.
        QTest::newRow("the minute is full: until the first leaves it")
            << 600.0 << 5000.0
            << QList<Sent>{{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}, {5, 100}} << 10
            << 100.0 << 50;
        // 300 calls need two of the earlier requests gone, and the second leaves at 10 + 60 = 70,
        // so the wait is 70 - 30 = 40.
        QTest::newRow("until enough have left")
            << 600.0 << 5000.0 << QList<Sent>{{0, 200}, {10, 200}, {20, 200}} << 30 << 300.0 << 40;
        QTest::newRow("the old ones have left")
            << 600.0 << 5000.0 << QList<Sent>{{0, 600}} << 61 << 600.0 << 0;
        // 700 can never fit under 600, so the request waits for second 60 instead of forever.
        QTest::newRow("larger than the limit: until the minute is empty")
            << 600.0 << 5000.0 << QList<Sent>{{0, 100}} << 1 << 700.0 << 59;
        QTest::newRow("larger than the limit, alone")
            << 600.0 << 5000.0 << QList<Sent>{} << 0 << 700.0 << 0;
        // The requests are 61 seconds apart, so the minute's limit has no say at 610. The hour
        // holds 10 * 500 = 5000 until the first leaves at 3600: 3600 - 610 = 2990.
        QTest::newRow("the hour is full")
            << 600.0 << 5000.0
            << QList<Sent>{{0, 500},   {61, 500},  {122, 500}, {183, 500}, {244, 500},
                           {305, 500}, {366, 500}, {427, 500}, {488, 500}, {549, 500}}
            << 610 << 500.0 << 2990;
        // A limit of 0 means none, not that nothing may be sent.
        QTest::newRow("no bounds") << 0.0 << 0.0 << QList<Sent>{{0, 100000}} << 1 << 100000.0 << 0;
    }
    void delay() {
        QFETCH(double, perMinute);
        QFETCH(double, perHour);
        QFETCH(QList<Sent>, sent);
        QFETCH(int, at);
        QFETCH(double, calls);
        QFETCH(int, delay);
        // The clock is read once and every time is an offset from it, so nothing here really
        // waits.
        const Clock::time_point start = Clock::now();
        weather::CallPacer pacer({perMinute, perHour});
        for (const Sent& request : sent) {
            pacer.record(request.calls, start + seconds(request.at));
        }
        // The cast cuts off fractions of a second, so a delay is compared in whole seconds only.
        QCOMPARE(
            std::chrono::duration_cast<seconds>(pacer.delayFor(calls, start + seconds(at))).count(),
            delay);
    }
};

QTEST_GUILESS_MAIN(TestCallPacer)
#include "test_call_pacer.moc"
