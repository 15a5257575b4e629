// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace platform {

// Why a desktop service failed; off by default (QT_LOGGING_RULES or --verbose turn it on).
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

}  // namespace platform
