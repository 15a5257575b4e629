// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "net/http_get.h"
#include "update/download_file.h"

class QWidget;

// DownloadFile on a worker thread while the window stays modal. A download that takes longer
// than half a second shows a modal dialog with the bytes received, the total where the server
// gives it, and Cancel; a download that the user cancels is Cancelled.
update::DownloadResult downloadWithProgress(QWidget* owner, const std::string& address,
                                            const std::string& fileName,
                                            const net::TransferLimits& limits);

// The dialog's text; total is -1 while unknown.
QString downloadProgressText(std::int64_t received, std::int64_t total);
