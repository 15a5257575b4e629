// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace help {

// Why the help page could not be shown; off by default (QT_LOGGING_RULES or --verbose).
Q_DECLARE_LOGGING_CATEGORY(lcHelp)

}  // namespace help
