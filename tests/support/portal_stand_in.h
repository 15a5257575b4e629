// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// The desktop portal's global shortcuts as portal_stand_in.py offers them on the session bus, for
// the stand-in's life. Its options choose how it answers (see the script).
class PortalStandIn final {
  public:
    // Starts it and waits until it holds the portal's name; check isRunning().
    explicit PortalStandIn(const QStringList& options = {});
    ~PortalStandIn();
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;

    bool isRunning() const { return running_; }
    QString errorString() const { return error_; }

    // What the program asked so far, in order: each has "event" ("create-session", "bind",
    // "session-closed-by-client", ...); only those of kind when one is given.
    QList<QJsonObject> events(const QString& kind = {});
    // "activate ID" or "close".
    void order(const QString& line);

  private:
    void readEvents();

    QProcess process_;
    QList<QJsonObject> events_;
    bool running_ = false;
    QString error_;
};
