// SPDX-License-Identifier: GPL-3.0-or-later
// Which forecast addresses are the local service's, for the program to start it: 127.0.0.1 or
// localhost at the configured port only, never a port that only a playlist names.
#include <QTest>

#include "app/local_service.h"
#include "brisolt_version.h"

class TestLocalService final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void localServiceAddress_data() {
        QTest::addColumn<QString>("address");  // PORT stands for the configured port
        QTest::addColumn<bool>("local");
        QTest::newRow("the world catalogue's")
            << "http://127.0.0.1:PORT/55.7558,37.6173/0.mp3" << true;
        QTest::newRow("localhost") << "http://localhost:PORT/55.7558,37.6173/3.mp3" << true;
        QTest::newRow("letter case") << "HTTP://LocalHost:PORT/x_0.mp3" << true;
        QTest::newRow("no path") << "http://127.0.0.1:PORT" << true;
        QTest::newRow("another port") << "http://127.0.0.1:1PORT/x_0.mp3" << false;
        QTest::newRow("the port as a prefix") << "http://127.0.0.1:PORT1/x_0.mp3" << false;
        QTest::newRow("no port") << "http://127.0.0.1/x_0.mp3" << false;
        QTest::newRow("https") << "https://127.0.0.1:PORT/x_0.mp3" << false;
        QTest::newRow("another loopback address") << "http://127.0.0.2:PORT/x_0.mp3" << false;
        QTest::newRow("a host that starts alike") << "http://127.0.0.1.example.org:PORT/" << false;
        QTest::newRow("a web server") << "http://example.org:PORT/x_0.mp3" << false;
        QTest::newRow("blank before") << " http://127.0.0.1:PORT/x_0.mp3" << false;
    }
    void localServiceAddress() {
        QFETCH(QString, address);
        QFETCH(bool, local);
        address.replace(QStringLiteral("PORT"), QString::number(brisolt::kForecastPort));
        QCOMPARE(isLocalServiceAddress(address.toStdString()), local);
    }
};

QTEST_GUILESS_MAIN(TestLocalService)
#include "test_local_service.moc"
