// SPDX-License-Identifier: GPL-3.0-or-later
// What counts as a web address for the player, the weather and the update check, and the form an
// address takes in a log.
#include <QTest>
#include <string>

#include "net/web_address.h"

Q_DECLARE_METATYPE(std::string)

class TestWebAddress final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void webAddresses_data() {
        QTest::addColumn<std::string>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("forecast") << std::string("http://127.0.0.1:47380/55.7558,37.6173/0.mp3")
                                  << true;
        QTest::newRow("host alone") << std::string("https://example.org") << true;
        QTest::newRow("scheme in capitals") << std::string("HTTPS://Example.ORG/") << true;
        QTest::newRow("user and password")
            << std::string("https://user:secret@example.org:8443/a?b#c") << true;
        QTest::newRow("IPv6") << std::string("http://[::1]:8080/x.mp3") << true;
        QTest::newRow("highest port") << std::string("http://127.0.0.1:65535/x") << true;
        QTest::newRow("empty port") << std::string("http://h:/x") << true;
        QTest::newRow("query after the host") << std::string("http://h?x") << true;
        QTest::newRow("bytes beyond ASCII") << std::string("http://h/\xd0\xb0.mp3") << true;
        QTest::newRow("encoded blank") << std::string("http://h/a%20b") << true;
        QTest::newRow("empty") << std::string() << false;
        QTest::newRow("no scheme") << std::string("127.0.0.1:80/long.mp3") << false;
        QTest::newRow("scheme only") << std::string("http://") << false;
        QTest::newRow("no host") << std::string("http:///long.mp3") << false;
        QTest::newRow("one slash") << std::string("http:/host") << false;
        QTest::newRow("no slashes") << std::string("http:host") << false;
        QTest::newRow("user but no host") << std::string("http://user@/x") << false;
        QTest::newRow("empty brackets") << std::string("http://[]/x") << false;
        QTest::newRow("unclosed bracket") << std::string("http://[::1/x") << false;
        QTest::newRow("colons without brackets") << std::string("http://::1/x") << false;
        QTest::newRow("port beyond 65535") << std::string("http://127.0.0.1:65536/x") << false;
        QTest::newRow("port far beyond") << std::string("http://127.0.0.1:99999999/x") << false;
        QTest::newRow("port with a letter") << std::string("http://h:8a/x") << false;
        QTest::newRow("two ports") << std::string("http://h:80:90/") << false;
        QTest::newRow("ftp") << std::string("ftp://127.0.0.1/long.mp3") << false;
        QTest::newRow("file") << std::string("file:///tmp/x.mp3") << false;
        QTest::newRow("path") << std::string("/tmp/x.mp3") << false;
        QTest::newRow("http-like scheme") << std::string("httpx://h/") << false;
        QTest::newRow("blank inside") << std::string("http://example.org/my updates/") << false;
        QTest::newRow("blank after") << std::string("http://h/x ") << false;
        QTest::newRow("blank before") << std::string(" http://h/x") << false;
        QTest::newRow("tab") << std::string("http://h/\t") << false;
        QTest::newRow("delete") << std::string("http://h/\x7f") << false;
        QTest::newRow("NUL") << std::string("http://h/x\0y", 12) << false;
        QTest::newRow("not an address") << std::string("::::") << false;
    }

    void webAddresses() {
        QFETCH(std::string, address);
        QFETCH(bool, web);
        QCOMPARE(net::isWebAddress(address), web);
    }

    void logForm_data() {
        QTest::addColumn<std::string>("address");
        QTest::addColumn<std::string>("shown");
        QTest::newRow("secrets left out")
            << std::string("https://user:secret@example.org:8443/a/b.rar?key=1#x")
            << std::string("https://example.org:8443/…/b.rar");
        QTest::newRow("forecast") << std::string("HTTP://127.0.0.1:47380/55.7558,37.6173/0.mp3")
                                  << std::string("http://127.0.0.1:47380/…/0.mp3");
        QTest::newRow("host alone")
            << std::string("https://example.org") << std::string("https://example.org/…/");
        QTest::newRow("another scheme")
            << std::string("ftp://h/x.mp3") << std::string("ftp://h/…/x.mp3");
        QTest::newRow("no address")
            << std::string("example.org/x") << std::string("(not an address)");
        QTest::newRow("blank") << std::string("http://h/my file")
                               << std::string("(not an address)");
    }

    void logForm() {
        QFETCH(std::string, address);
        QFETCH(std::string, shown);
        QCOMPARE(net::addressForLog(address), shown);
    }
};

QTEST_GUILESS_MAIN(TestWebAddress)
#include "test_web_address.moc"
