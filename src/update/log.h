// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace update {

// Why a transfer or the archive file failed, which the user only sees as a short message; off
// by default (QT_LOGGING_RULES or --verbose turn it on).
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

}  // namespace update
