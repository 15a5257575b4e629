// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace service {

// What the forecast service did and why a request failed: the text composed for each request at
// info level, failures of the weather service and of speech as warnings.
Q_DECLARE_LOGGING_CATEGORY(lcService)
// What each request was voiced with (place, days, seconds), at info level and on by default.
Q_DECLARE_LOGGING_CATEGORY(lcRequests)

}  // namespace service
