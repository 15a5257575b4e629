// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/log.h"

namespace help {

Q_LOGGING_CATEGORY(lcHelp, "brisolt.help", QtWarningMsg)

}  // namespace help
