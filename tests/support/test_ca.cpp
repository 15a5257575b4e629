// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_ca.h"

#include <QDir>
#include <QTest>

namespace {

QString folder() {
    return qEnvironmentVariable("BRISOLT_TEST_TLS");
}

}  // namespace

QString testCertificate(const QString& name) {
    // Empty without the folder, and a server given an empty name would not speak HTTPS, so ask
    // testCaMissingReason() first.
    return folder().isEmpty() ? QString() : QDir(folder()).filePath(name + QStringLiteral(".pem"));
}

QString testCaMissingReason() {
    if (!folder().isEmpty()) {
        return {};
    }
    // The script's own reason comes first; without one, the test was most likely started directly,
    // and the text says how to run it.
    const QString reason = qEnvironmentVariable("BRISOLT_TEST_TLS_SKIP");
    return reason.isEmpty() ? QStringLiteral("not run through tests/support/with_test_ca.sh")
                            : reason;
}

void addCertificateRows(const char* trustedColumn) {
    // The column holds names for testCertificate(), not file paths. The rows below fill the
    // columns in the order they are added here: name, then whether a client should accept it.
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>(trustedColumn);
    QTest::newRow("trusted") << QStringLiteral("trusted") << true;
    QTest::newRow("unknown authority") << QStringLiteral("untrusted") << false;
    QTest::newRow("expired") << QStringLiteral("expired") << false;
    QTest::newRow("for another host name") << QStringLiteral("otherhost") << false;
}
