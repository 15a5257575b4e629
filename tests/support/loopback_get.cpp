// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loopback_get.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QList>

// Makes one HTTP GET over a plain socket and takes the raw answer apart. loopbackGet() gathers
// bytes until the peer closes or the time is up, then cuts them at the first empty line into head
// and body. header() searches the head that was kept, ignoring case, and returns the first match.
QByteArray LoopbackAnswer::header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

LoopbackAnswer loopbackGet(quint16 port, const QByteArray& path, const QByteArray& headers,
                           int milliseconds) {
    LoopbackAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return answer;
    }
    const QByteArray request = "GET " + path +
                               " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
                               headers + "\r\n";
    QByteArray data;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    if (::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL) ==
        request.size()) {
        // One deadline bounds the whole read, so an answer that trickles in cannot stretch it.
        // Bytes that came before it are kept, and status can be set although the body was cut
        // short.
        const QDeadlineTimer deadline(milliseconds);
        for (;;) {
            pollfd wait{fd, POLLIN, 0};
            const int remaining = static_cast<int>(deadline.remainingTime());
            if (remaining <= 0 || ::poll(&wait, 1, remaining) <= 0) {
                break;
            }
            char buffer[65536];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            data.append(buffer, got);
        }
    }
    ::close(fd);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    answer.head = data.left(end);
    // "HTTP/1.0 200 OK" splits into three words, and the second gives 200; a first line of one
    // word gives 0.
    const QList<QByteArray> status = answer.head.split('\n').front().split(' ');
    answer.status = status.size() > 1 ? status.at(1).toInt() : 0;
    answer.body = data.mid(end + 4);
    return answer;
}
