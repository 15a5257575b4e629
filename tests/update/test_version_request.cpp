// SPDX-License-Identifier: GPL-3.0-or-later
// The version request against the loopback server: what it sends and what it refuses to take.
#include <cerrno>

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "brisolt_version.h"
#include "support/fixture_files.h"
#include "support/forecast_server.h"
#include "update/version_request.h"

class TestVersionRequest final : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir served_;
    std::unique_ptr<ForecastServer> server_;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(served_.isValid());
        for (const int size : {4096, 4097}) {
            QVERIFY(writeFixtureFile(served_.filePath(QStringLiteral("%1.txt").arg(size)),
                                     QByteArray(size, '6')));
        }
        server_ = std::make_unique<ForecastServer>(served_.path());
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    }

    void userAgentIsTheProgramAndItsVersion() {
        const update::VersionAnswer answer =
            update::requestVersionText(server_->url(QStringLiteral("agent/x")));
        QVERIFY(answer.transfer.ok());
        QCOMPARE(answer.text, QString::fromLocal8Bit(program_invocation_short_name) + '/' +
                                  QLatin1String(brisolt::kVersion) + "\r\n");
    }

    void longAnswerIsNoVersionText_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("4 KiB") << 4096 << true;
        QTest::newRow("a byte more") << 4097 << false;
    }
    void longAnswerIsNoVersionText() {
        QFETCH(int, size);
        QFETCH(bool, taken);
        const update::VersionAnswer answer =
            update::requestVersionText(server_->url(QStringLiteral("%1.txt").arg(size)));
        QCOMPARE(answer.transfer.error,
                 taken ? net::TransferError::None : net::TransferError::TooLarge);
        QCOMPARE(answer.text.size(), taken ? size + 2 : 0);
    }
};

QTEST_GUILESS_MAIN(TestVersionRequest)
#include "test_version_request.moc"
