// The version request against the loopback server: what it sends and what it refuses to take.
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "brisolt_version.h"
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
        QFile huge(served_.filePath(QStringLiteral("huge.txt")));
        QVERIFY(huge.open(QIODevice::WriteOnly) &&
                huge.write(QByteArray(qsizetype{65} * 1024, '6')) > 0);
        huge.close();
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

    void longAnswerIsNoVersionText() {
        const update::VersionAnswer answer =
            update::requestVersionText(server_->url(QStringLiteral("huge.txt")));
        QCOMPARE(answer.transfer.error, update::TransferError::TooLarge);
        QVERIFY(answer.text.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVersionRequest)
#include "test_version_request.moc"
