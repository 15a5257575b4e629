// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/log.h"

namespace update {

Q_LOGGING_CATEGORY(lcUpdate, "brisolt.update", QtWarningMsg)

}  // namespace update
