// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <string>

// The loopback HTTP server of forecast_server.py, serving the files of one folder and its
// subfolders, for the test's life. Paths choose faults:
//   "/NAME" serves the file,            "/hang/NAME" reads the request and never answers,
//   "/stall/NAME" sends the headers only (with "?after=N" also N bytes of the body),
//   "/break/NAME" half of the body, paced, then closes,
//   "/404/NAME" answers 404,            "/slow/NAME" paces the body at 16 KB/s (with
//   "?delay=S" after waiting S seconds before the headers),
//   "/redirect/NAME?to=LOCATION" answers 302 (without "to", to itself),
//   "/agent/NAME" answers with the request's User-Agent,
//   "/endless/NAME" sends the body again and again, with no length, without end,
//   "/huge/NAME" announces 1 TiB (with "?length=N" N bytes) and sends nothing,
//   "/http09/NAME" answers with the body alone (no status line),
//   "/garbage/NAME" with a line that is no HTTP status line,
//   "/late/NAME" serves the file after 1.5 s.
// "/MODE@FILE/..." applies the mode only to files named FILE and serves the others plainly.
class ForecastServer final {
  public:
    using Clock = std::chrono::steady_clock;  // the server's log uses the same monotonic clock

    // One line of the server's log.
    struct Event {
        Clock::time_point time;
        QString kind;    // "open", "request" or "close"
        int connection;  // numbered from 1 in the order the server accepted them
        QString detail;  // the peer for "open", "GET /path" for "request"
    };

    // Starts the server on a port that the system picks, serving folder, or with none a
    // temporary folder of its own for serve() to fill; check isRunning(). With a certificate
    // (a PEM file holding it and its key), it speaks HTTPS only.
    ForecastServer();
    explicit ForecastServer(const QString& folder, const QString& certificate = {});
    ~ForecastServer();
    ForecastServer(const ForecastServer&) = delete;
    ForecastServer& operator=(const ForecastServer&) = delete;

    bool isRunning() const { return port_ != 0; }
    QString errorString() const { return error_; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT/" (or https) + path, as the bytes a playlist would hold.
    std::string url(const QString& path) const;
    // A playlist for path: its address and a line end, as the catalogue holds it.
    QByteArray playlistFor(const QString& path) const;
    // Serves a copy of the file source as name, in the server's own folder.
    [[nodiscard]] bool serve(const QString& name, const QString& source) const;

    QList<Event> log() const;
    // The number of the last connection accepted so far (0 for none): a mark for requestsAfter().
    int lastConnection() const;
    // The paths asked for ("/name", as sent) on the connections after the mark, in order; with
    // newMark, also the last connection of the same reading of the log.
    QStringList requestsAfter(int connection, int* newMark = nullptr) const;
    // The events of the connection that asked for path (as sent, percent-encoded), in order;
    // empty when none did.
    QList<Event> connectionOf(const QString& path) const;

  private:
    QTemporaryDir served_;  // used when no folder is given
    QString folder_;
    QProcess process_;
    QTemporaryDir logDir_;
    QString logPath_;
    QString error_;
    QString scheme_;
    quint16 port_ = 0;
};
