// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Why something failed that the user is told only briefly or not at all; off by default
// (QT_LOGGING_RULES or --verbose turn them on).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
// The settings file's layer links no Qt, so its reasons are logged here, where they are met.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
