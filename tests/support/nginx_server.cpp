// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/nginx_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include "support/fixture_files.h"

namespace {

// A loopback port that was free a moment ago; 0 when none could be had.
quint16 freePort() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    quint16 port = 0;
    // The address has port 0, so bind() lets the system pick a free port and getsockname() reads
    // back which one it was.
    if (listener >= 0 &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    // The port has to be given back for nginx to bind it, which leaves the short gap that the
    // constructor's retries cover.
    if (listener >= 0) {
        ::close(listener);
    }
    return port;
}

// Makes a real connection and drops it at once. It shows that something listens on the port, not
// that it is nginx.
bool accepts(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

// Looks in /usr/sbin as well, since an ordinary user's PATH often lacks it. Empty when nginx is in
// neither place.
QString nginxProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    return !found.isEmpty() ? found
                            : QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                             {QStringLiteral("/usr/sbin")});
}

}  // namespace

NginxServer::NginxServer(const QString& site) {
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder for nginx");
        return;
    }
    if (nginxProgram().isEmpty()) {
        error_ = QStringLiteral("nginx is not installed (scripts/install-deps --test)");
        return;
    }
    // Another program may take the free port before nginx does: try again on another.
    for (int attempt = 0; attempt < 3 && !startOnce(site); ++attempt) {
    }
}

// terminate() lets nginx shut its worker down itself; kill() follows only after ten seconds. The
// process has ended before folder_, which holds its files, is removed.
NginxServer::~NginxServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
}

// Sets port_ only at the very end, so isRunning() stays false after any failure. A failed attempt
// leaves no process behind, and the next one can use process_ again.
bool NginxServer::startOnce(const QString& site) {
    const quint16 port = freePort();
    const QString folder = folder_.path();
    QDir().mkpath(folder + QStringLiteral("/temp"));
    // Works on a copy, so that a further attempt finds "listen 80;" in site again and can put
    // another port there.
    QString text = site;
    text.replace(QStringLiteral("listen 80;"), QStringLiteral("listen 127.0.0.1:%1;").arg(port))
        .replace(QStringLiteral("NGINX_FOLDER"), folder);
    // As root nginx would run its workers as nobody, who can't read the test's folders.
    const QString user = geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
    const QString temp = folder + QStringLiteral("/temp/");
    // In the text %1 is the server's folder and %2 its temp folder with the closing slash, so
    // %2body ends in /temp/body.
    const QString main = user + QStringLiteral(
                                    "worker_processes 1;\n"
                                    "pid %1/nginx.pid;\n"
                                    "error_log %1/error.log info;\n"
                                    "events { worker_connections 64; }\n"
                                    "http {\n"
                                    "  types { audio/mpeg mp3; text/plain txt; }\n"
                                    "  default_type application/octet-stream;\n"
                                    "  log_format brisolt '$request $status $upstream_cache_status "
                                    "$body_bytes_sent';\n"
                                    "  access_log %1/access.log brisolt;\n"
                                    "  client_body_temp_path %2body;\n"
                                    "  proxy_temp_path %2proxy;\n"
                                    "  fastcgi_temp_path %2fastcgi;\n"
                                    "  uwsgi_temp_path %2uwsgi;\n"
                                    "  scgi_temp_path %2scgi;\n"
                                    "  include %1/site.conf;\n"
                                    "}\n")
                                    .arg(folder, temp);
    if (port == 0 || !writeFixtureFile(folder + QStringLiteral("/site.conf"), text.toUtf8()) ||
        !writeFixtureFile(folder + QStringLiteral("/nginx.conf"), main.toUtf8())) {
        error_ = QStringLiteral("nginx's configuration could not be written");
        return false;
    }
    // Joins both output streams, so that readAll() below catches nginx's complaints wherever it
    // prints them.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // With "daemon off;" nginx stays in the foreground as the direct child. Otherwise the started
    // process would exit at once, and its state and terminate() would say nothing about the
    // server.
    process_.start(nginxProgram(), {QStringLiteral("-p"), folder, QStringLiteral("-c"),
                                    folder + QStringLiteral("/nginx.conf"), QStringLiteral("-e"),
                                    folder + QStringLiteral("/error.log"), QStringLiteral("-g"),
                                    QStringLiteral("daemon off;")});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("nginx did not start: ") + process_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // Ends early when nginx exits, for instance over a faulty site, instead of waiting out the ten
    // seconds.
    while (!accepts(port) && process_.state() == QProcess::Running && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    // The process is checked too, because another program that took the port would also accept
    // connections.
    if (process_.state() != QProcess::Running || !accepts(port)) {
        // The process must have ended before QProcess can start again, and by then all its output
        // is there to read. Only the log is cut to its last 600 characters.
        process_.kill();
        process_.waitForFinished();
        error_ = QStringLiteral("nginx would not start: ") + QString::fromUtf8(process_.readAll()) +
                 QString::fromUtf8(contentOf(folder + QStringLiteral("/error.log"))).right(600);
        return false;
    }
    port_ = port;
    return true;
}

QString NginxServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
}

QString NginxServer::accessLog() const {
    return QString::fromUtf8(contentOf(folder_.filePath(QStringLiteral("access.log"))));
}

QString communitySite(const QString& out, quint16 servicePort) {
    // The folder macro is joined to the relative path at compile time, so the example is found
    // whatever the working directory.
    QString site = QString::fromUtf8(
        contentOf(QStringLiteral(BRISOLT_TEST_SUPPORT_DIR "/../../docs/community-nginx.conf")));
    // The cache path gets the NGINX_FOLDER mark, which startOnce() turns into the real folder, not
    // known yet here. A text that isn't found is left as it is without notice, so these three must
    // match the example's wording exactly.
    return site.replace(QStringLiteral("/srv/brisolt/forecasts"), out)
        .replace(QStringLiteral("/var/cache/nginx/brisolt"), QStringLiteral("NGINX_FOLDER/cache"))
        .replace(QStringLiteral("127.0.0.1:47380"),
                 QStringLiteral("127.0.0.1:%1").arg(servicePort));
}
