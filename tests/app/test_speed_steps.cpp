// SPDX-License-Identifier: GPL-3.0-or-later
// The speed steps of Ctrl+Up and Ctrl+Down, and the speed that the settings file names.
#include <QTest>

#include "app/speed_steps.h"

// Runs the speed-step functions over tables of rows, each row one input and its expected result,
// with no application object and no window. QtTest fills the table from the slot ending in _data,
// then calls the slot of the same name once for each row. The rows cover the steps themselves,
// values between and beyond them, and setting texts that fall back to 100.
class TestSpeedSteps final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void steps_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("faster");  // 0: none
        QTest::addColumn<int>("slower");
        QTest::newRow("the slowest") << 75 << 100 << 0;
        QTest::newRow("normal") << 100 << 125 << 75;
        QTest::newRow("one and a half") << 150 << 175 << 125;
        QTest::newRow("twice") << 200 << 250 << 175;
        QTest::newRow("two and a half") << 250 << 300 << 200;
        QTest::newRow("the fastest") << 300 << 0 << 250;
        // 110 is no step itself, yet it has neighbours: 125 above and 100 below.
        QTest::newRow("between steps") << 110 << 125 << 100;
        QTest::newRow("below them all") << 50 << 75 << 0;
        QTest::newRow("above them all") << 400 << 0 << 300;
    }

    void steps() {
        QFETCH(int, from);
        QFETCH(int, faster);
        QFETCH(int, slower);
        // An empty result becomes 0, the table's mark for no further step, as with 300 going
        // faster.
        QCOMPARE(speed_steps::faster(from).value_or(0), faster);
        QCOMPARE(speed_steps::slower(from).value_or(0), slower);
    }

    void fromSettings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("speed");
        QTest::newRow("a step") << "150" << 150;
        QTest::newRow("the slowest") << "75" << 75;
        QTest::newRow("the fastest") << "300" << 300;
        QTest::newRow("none written") << "" << 100;
        // A number that is no step is not rounded: 160 gives 100, not 150 or 175.
        QTest::newRow("no step") << "160" << 100;
        QTest::newRow("too fast") << "1000" << 100;
        QTest::newRow("negative") << "-150" << 100;
        QTest::newRow("a decimal comma") << "1,5" << 100;
        QTest::newRow("a fraction") << "1.5" << 100;
        QTest::newRow("words") << "fast" << 100;
    }

    void fromSettings() {
        QFETCH(QString, text);
        QFETCH(int, speed);
        QCOMPARE(speed_steps::fromSettings(text.toStdString()), speed);
    }
};

QTEST_APPLESS_MAIN(TestSpeedSteps)
#include "test_speed_steps.moc"
