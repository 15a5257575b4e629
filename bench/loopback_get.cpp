// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Sends one GET over a blocking socket and drains the answer until the peer closes, timing the
// first body byte and the whole exchange from before the connect. One deadline covers the reads:
// each poll gets only what is left of it. Bytes are collected in head until the blank line that
// ends the header is found; after that they are only counted.
Fetched timedLoopbackGet(quint16 port, const QByteArray& path, std::chrono::milliseconds within) {
    using Clock = std::chrono::steady_clock;
    Fetched fetched;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + within;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // A send that takes fewer bytes than the whole request counts as a failure; MSG_NOSIGNAL turns
    // a closed connection into an error return instead of SIGPIPE.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL) !=
            request.size()) {
        if (fd >= 0) {
            close(fd);
        }
        return fetched;
    }
    QByteArray head;
    qsizetype headEnd = -1;
    bool ended = false;
    char buffer[65536];
    while (!ended) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // Zero is the peer's orderly close, which marks the end of the answer; an error leaves
        // ended false, as a timeout does, so ok stays false.
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        if (headEnd < 0) {
            head.append(buffer, got);
            headEnd = head.indexOf("\r\n\r\n");
            // One read can hold the header's end and the body's start: with headEnd at 80 and 100
            // bytes in head, 100 - 80 - 4 = 16 are body.
            if (headEnd >= 0 && head.size() > headEnd + 4) {
                fetched.firstByte = std::chrono::duration<double>(Clock::now() - start).count();
                fetched.bodyBytes = head.size() - headEnd - 4;
            }
        } else {
            // Reached when the header ended exactly with an earlier read, so this read brings the
            // first of the body.
            if (fetched.bodyBytes == 0) {
                fetched.firstByte = std::chrono::duration<double>(Clock::now() - start).count();
            }
            fetched.bodyBytes += got;
        }
    }
    close(fd);
    fetched.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // "HTTP/1.1 200 OK" splits into three parts with the code second; an empty head gives one part
    // and status 0.
    const QList<QByteArray> status = head.left(head.indexOf('\n')).split(' ');
    fetched.status = status.size() > 1 ? status.at(1).toInt() : 0;
    fetched.ok = ended && fetched.status == 200 && fetched.bodyBytes > 0;
    return fetched;
}
