// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Why a shared widget fell back (a collation that would not open); off by default.
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
