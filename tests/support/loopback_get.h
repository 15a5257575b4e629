// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

// One HTTP/1.0 GET to 127.0.0.1, of plain sockets, read to the end within a bound: the answer as
// a client that takes no part of HTTP/1.1 gets it, with no chunks.
struct LoopbackAnswer {
    int status = 0;  // 0: no answer
    QByteArray head;
    QByteArray body;
    // The value of a header of the head, "" when it has none.
    QByteArray header(const QByteArray& name) const;
};

LoopbackAnswer loopbackGet(quint16 port, const QByteArray& path, const QByteArray& headers = {},
                           int milliseconds = 30000);
