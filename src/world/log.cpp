// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/log.h"

namespace world {

Q_LOGGING_CATEGORY(lcWorld, "brisolt.world", QtWarningMsg)

}  // namespace world
