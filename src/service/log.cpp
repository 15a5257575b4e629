// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/log.h"

namespace service {

// Defines the service's log categories; lcService drops info messages until filter rules
// (--verbose) enable them.
Q_LOGGING_CATEGORY(lcService, "brisolt.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRequests, "brisolt.service.requests", QtInfoMsg)

}  // namespace service
