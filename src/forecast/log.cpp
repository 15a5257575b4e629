// SPDX-License-Identifier: GPL-3.0-or-later
#include "forecast/log.h"

namespace forecast {

Q_LOGGING_CATEGORY(lcForecast, "brisolt.forecast", QtWarningMsg)

}  // namespace forecast
