// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/log.h"

namespace net {

Q_LOGGING_CATEGORY(lcNet, "brisolt.net", QtWarningMsg)

}  // namespace net
