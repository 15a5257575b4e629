// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The server certificates that with_test_ca.sh made for this run, the test authority trusted by
// this process only: "trusted", "untrusted" (another authority), "expired" and "otherhost" (for
// another host name). Each is a PEM file with its key, for ForecastServer.
QString testCertificate(const QString& name);
// Why there are none (empty when there are): the test's QSKIP reason.
QString testCaMissingReason();

// A test table over the four certificates: a QString column "certificate" and a bool column
// named trustedColumn, true for the trusted one only.
void addCertificateRows(const char* trustedColumn);
