// SPDX-License-Identifier: GPL-3.0-or-later
// The pace of Orca's speech read from its settings file, as Orca 43 writes it: the rate of the
// profile it starts with, else of its general settings, turned into a share of the time its
// default rate takes.
#include <QTest>

#include "platform/orca_pace.h"

class TestOrcaPace final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void pace_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<double>("pace");
        const QByteArray general = R"({"general": {"startingProfile": ["Default", "default"],
            "voices": {"default": {"established": false, "rate": 50}}},
            "profiles": {"default": {"profile": ["Default", "default"]}}})";
        QTest::newRow("the first start's settings") << general << 1.0;
        QTest::newRow("saved faster in the profile")
            << QByteArray(R"({"general": {"startingProfile": ["Default", "default"],
                 "voices": {"default": {"rate": 50}}},
                 "profiles": {"default": {"voices": {"default": {"rate": 80}}}}})")
            << 175.58 / 342.98;
        QTest::newRow("slower") << QByteArray(
                                       R"({"general": {"voices": {"default": {"rate": 20.0}}}})")
                                << 175.58 / 117.8;
        QTest::newRow("another starting profile")
            << QByteArray(R"({"general": {"startingProfile": ["Работа", "work"]},
                 "profiles": {"default": {"voices": {"default": {"rate": 20}}},
                              "work": {"voices": {"default": {"rate": 99}}}}})")
            << 175.58 / 449.0;
        QTest::newRow("beyond Orca's range")
            << QByteArray(R"({"general": {"voices": {"default": {"rate": 400}}}})")
            << 175.58 / 449.0;
        QTest::newRow("no rate") << QByteArray(R"({"general": {}})") << 1.0;
        QTest::newRow("a rate that is no number")
            << QByteArray(R"({"general": {"voices": {"default": {"rate": "fast"}}}})") << 1.0;
        QTest::newRow("not JSON") << QByteArray("rate=80") << 1.0;
        QTest::newRow("empty") << QByteArray() << 1.0;
    }

    void pace() {
        QFETCH(QByteArray, settings);
        QFETCH(double, pace);
        QVERIFY2(std::abs(platform::orcaPace(settings) - pace) < 0.001,
                 qPrintable(QString::number(platform::orcaPace(settings))));
    }
};

QTEST_APPLESS_MAIN(TestOrcaPace)
#include "test_orca_pace.moc"
