// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "update/http_get.h"

// The first of the update check's two transfers: the version text.
namespace update {

// A short answer, bounded in time as a whole.
TransferLimits versionRequestLimits();

struct VersionAnswer {
    TransferResult transfer;
    QString text;  // versionText() of the body; empty unless the transfer succeeded
};

// GET the version address. A body beyond 4 KiB is no version text: TooLarge. progress may
// cancel it.
VersionAnswer requestVersionText(const std::string& address,
                                 const TransferLimits& limits = versionRequestLimits(),
                                 const ProgressSink& progress = {});

}  // namespace update
