// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "net/http_get.h"

class QWidget;

// The update check of the help menu: asks the update server for its version text, offers a
// version other than this one and, on Yes, saves its archive as "vardolin.rar" in the working
// directory. The server's base address is read from the settings file at each check.
class UpdateCheck final {
  public:
    struct Limits {
        net::TransferLimits version;
        net::TransferLimits archive;
    };

    explicit UpdateCheck(QWidget* owner);
    // Returns when the check has ended; the program's other commands go on meanwhile.
    void run();
    bool isRunning() const { return running_; }
    // The base address from the settings file, else the one the build was given; may be empty.
    static std::string baseAddress();
    // The bounds of the two transfers; tests shorten them.
    Limits& limits() { return limits_; }

  private:
    bool offerDownload(const QString& versionText) const;

    QWidget* owner_;
    Limits limits_;
    bool running_ = false;
};
