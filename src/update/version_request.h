// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "net/http_get.h"

// The first of the update check's two transfers: the version text.
namespace update {

// A short answer, bounded in time as a whole.
net::TransferLimits versionRequestLimits();

struct VersionAnswer {
    net::TransferResult transfer;
    QString text;  // versionText() of the body; empty unless the transfer succeeded
};

// GET the version address. A body beyond 4 KiB is no version text: TooLarge. progress may
// cancel it.
VersionAnswer requestVersionText(const std::string& address,
                                 const net::TransferLimits& limits = versionRequestLimits(),
                                 const net::ProgressSink& progress = {});

}  // namespace update
