// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// One GET from a server on 127.0.0.1, on plain blocking sockets so that many threads may fetch
// at once without an event loop each; the connection is closed after the answer.
struct Fetched {
    bool ok = false;  // a 200 answer, read to its end
    int status = 0;
    double firstByte = 0;  // seconds from the connect to the first byte of the body
    double seconds = 0;    // to the end of the answer
    qint64 bodyBytes = 0;  // as sent, chunk lines included
};

Fetched timedLoopbackGet(quint16 port, const QByteArray& path,
                         std::chrono::milliseconds within = std::chrono::seconds{30});
