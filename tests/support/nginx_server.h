// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The system's nginx (Debian's package) on 127.0.0.1 for a test's life, with a main
// configuration of its own in a temporary folder (its pid file, logs and temporary files there,
// so that it runs as any user) around a site: server blocks and what goes beside them in the
// http block, as /etc/nginx/sites-enabled/ holds them. Its access log has one line a request:
// "GET /path HTTP/1.1 STATUS CACHE-STATUS BYTES".
class NginxServer final {
  public:
    // Starts nginx with site, in which "listen 80;" becomes a free port of 127.0.0.1 and
    // "NGINX_FOLDER" this server's folder; check isRunning(), errorString() says why it is not.
    explicit NginxServer(const QString& site);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool isRunning() const { return port_ != 0; }
    QString errorString() const { return error_; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    QString url(const QString& path = {}) const;
    QString accessLog() const;

  private:
    bool startOnce(const QString& site);

    QTemporaryDir folder_;
    QProcess process_;
    QString error_;
    quint16 port_ = 0;
};

// The example that docs/community-nginx.conf ships, with out for the render's folder and the live
// service at servicePort, its cache in the server's folder: what a community's host runs.
QString communitySite(const QString& out, quint16 servicePort);
