// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace net {

// Why a transfer failed, beyond what its caller tells the user; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

}  // namespace net
