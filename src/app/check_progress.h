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
// offers Cancel (also Esc). Nothing when the user cancelled.
std::optional<update::VersionAnswer> requestVersionWithProgress(QWidget* owner,
                                                                const std::string& address,
                                                                const net::TransferLimits& limits);

// The dialog's text.
QString versionProgressText();
