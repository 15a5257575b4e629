// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/log.h"

// Messages below warning level stay disabled unless logging rules enable them.
Q_LOGGING_CATEGORY(lcWidgets, "brisolt.widgets", QtWarningMsg)
