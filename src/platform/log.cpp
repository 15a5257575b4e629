// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log.h"

namespace platform {

Q_LOGGING_CATEGORY(lcPlatform, "brisolt.platform", QtWarningMsg)

}  // namespace platform
