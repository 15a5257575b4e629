// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

// The forecast service, brisolt-forecasts of this build, run for a test with folders of its own
// (XDG_CACHE_HOME, XDG_CONFIG_HOME) and its log on, written to a file.
//
//     ForecastService service;
//     QVERIFY2(service.start({"--weather-address", fake.base()}),
//     qPrintable(service.errorString())); playlist: service.url("55.7558,37.6173/0.mp3")
//     QCOMPARE(service.composedText("/55.7558,37.6173/0.mp3"), expected);
class ForecastService final {
  public:
    // The folders live as long as this object, so a second start() uses the same cache.
    ForecastService();
    ~ForecastService();
    ForecastService(const ForecastService&) = delete;
    ForecastService& operator=(const ForecastService&) = delete;

    // Qt's log rules it runs with: by default the service's and the weather layer's info lines
    // too, as --verbose gives them; empty for the service's own default.
    void setLogRules(const QString& rules) { logRules_ = rules; }
    // Starts it on a free port of 127.0.0.1 (--port 0) with these further arguments and waits
    // for its address; false with errorString() when it does not answer.
    bool start(const QStringList& arguments);
    // Stops it (SIGTERM) and waits, at most within; true when it ended by itself with status 0
    // within the wait.
    bool stop(int within = 15000);
    bool waitForExit(int milliseconds);
    int exitCode() const { return process_.exitCode(); }

    QString errorString() const { return error_; }
    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    // "http://127.0.0.1:PORT/" + path.
    QString url(const QString& path) const;
    QString cacheHome() const { return folders_.filePath(QStringLiteral("cache")); }
    QString configHome() const { return folders_.filePath(QStringLiteral("config")); }
    // The service's own settings file, in configHome().
    QString settingsFile() const;
    // The environment it runs with: this process's, with its folders and log rules.
    QProcessEnvironment environment() const;
    static QString program();

    // Everything it logged so far.
    QString log() const;
    // The text it composed for its count-th request of path (from 1; "/lat,lon/N.mp3"), as
    // logged; waits for it a few seconds; empty when none came.
    QString composedText(const QString& path, int count = 1) const;
    // The "days A-B" the log names for that request, as "A-B".
    QString loggedDays(const QString& path, int count = 1) const;

  private:
    QString logged(const QString& path, int count, int part) const;

    QTemporaryDir folders_;
    QProcess process_;
    QString error_;
    quint16 port_ = 0;
    QString logRules_ = QStringLiteral("brisolt.service.info=true;brisolt.weather.info=true");
};
