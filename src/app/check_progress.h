// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "net/http_get.h"
#include "update/version_request.h"

class QWidget;

// The version request on a worker thread while the program goes on answering its keys. Past half
// a second a dialog, owned by owner but leaving it usable, says that the check is under way and
// offers Cancel (also Esc); every 5 s after that the owner's status line has a screen reader say
// that it still waits, so that the check's bound (20 s) is not heard as silence. Nothing when the
// user cancelled.
std::optional<update::VersionAnswer> requestVersionWithProgress(QWidget* owner,
                                                                const std::string& address,
                                                                const net::TransferLimits& limits);

// The dialog's text, and what it says while it waits.
QString versionProgressText();
QString waitNotice();
