// SPDX-License-Identifier: GPL-3.0-or-later
// The version text rule and where the update server's two files lie.
#include <QTest>

#include "net/web_address.h"
#include "update/update_address.h"
#include "update/version_text.h"

class TestVersionText final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void versionText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("one line") << QByteArray("6") << QStringLiteral("6\r\n");
        QTest::newRow("CR LF kept") << QByteArray("6\r\n") << QStringLiteral("6\r\n");
        QTest::newRow("LF") << QByteArray("6\n7") << QStringLiteral("6\r\n7\r\n");
        QTest::newRow("CR") << QByteArray("6\r7\r") << QStringLiteral("6\r\n7\r\n");
        QTest::newRow("LF CR is two ends")
            << QByteArray("6\n\r7") << QStringLiteral("6\r\n\r\n7\r\n");
        QTest::newRow("blank lines kept")
            << QByteArray("\n\n6\r\n\r\n") << QStringLiteral("\r\n\r\n6\r\n\r\n");
        QTest::newRow("zero byte ends it") << QByteArray(
                                                  "6\0"
                                                  "5",
                                                  3)
                                           << QStringLiteral("6\r\n");
        QTest::newRow("zero byte first") << QByteArray(
                                                "\0"
                                                "6",
                                                2)
                                         << QString();
        QTest::newRow("code page 1251") << QByteArray("\xc2\xe5\xf0\xf1\xe8\xff 6, \xb8\xa8")
                                        << QStringLiteral("Версия 6, ёЁ\r\n");
        // A byte that the code page leaves free still counts, as Windows reads it.
        QTest::newRow("unassigned byte") << QByteArray("6\x98") << QStringLiteral("6\u0098\r\n");
    }
    void versionText() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(update::versionText(body), text);
    }

    void updateServer_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("version");
        using update::BaseAddressProblem;
        const auto none = static_cast<int>(BaseAddressProblem::None);
        const auto missing = static_cast<int>(BaseAddressProblem::Missing);
        const auto malformed = static_cast<int>(BaseAddressProblem::Malformed);
        QTest::newRow("with slash") << "http://example.org/brisolt/" << none
                                    << "http://example.org/brisolt/soft-windows/version.txt";
        QTest::newRow("slash added") << "https://example.org:8443/brisolt" << none
                                     << "https://example.org:8443/brisolt/soft-windows/version.txt";
        QTest::newRow("host alone")
            << "http://127.0.0.1:8080" << none << "http://127.0.0.1:8080/soft-windows/version.txt";
        QTest::newRow("scheme in capitals")
            << "HTTP://example.org/" << none << "HTTP://example.org/soft-windows/version.txt";
        QTest::newRow("empty") << "" << missing << "";
        QTest::newRow("no scheme") << "example.org/brisolt/" << malformed << "";
        QTest::newRow("ftp") << "ftp://example.org/" << malformed << "";
        QTest::newRow("file") << "file:///srv/updates/" << malformed << "";
        QTest::newRow("no host") << "http:///brisolt/" << malformed << "";
        QTest::newRow("blank inside") << "http://example.org/my updates/" << malformed << "";
        QTest::newRow("query") << "http://example.org/get?file=" << malformed << "";
        QTest::newRow("fragment") << "http://example.org/#top" << malformed << "";
        QTest::newRow("not an address") << "::::" << malformed << "";
    }
    void updateServer() {
        QFETCH(QString, base);
        QFETCH(int, problem);
        QFETCH(QString, version);
        const update::UpdateServer server = update::updateServer(base.toStdString());
        QCOMPARE(static_cast<int>(server.problem), problem);
        QCOMPARE(QString::fromStdString(server.versionAddress), version);
        if (!version.isEmpty()) {
            QCOMPARE(QString::fromStdString(server.archiveAddress),
                     version.chopped(int(sizeof("version.txt")) - 1) + "vardolin.rar");
        }
    }

    void logLeavesOutSecrets() {
        QCOMPARE(net::addressForLog("https://user:secret@example.org:8443/a/b.rar?key=1#x"),
                 std::string("https://example.org:8443/…/b.rar"));
    }
};

QTEST_GUILESS_MAIN(TestVersionText)
#include "test_version_text.moc"
