// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/log.h"

// Both categories pass warnings and worse by default; info and debug messages need a filter rule.
Q_LOGGING_CATEGORY(lcApp, "brisolt.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "brisolt.settings", QtWarningMsg)
