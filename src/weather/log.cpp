// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/log.h"

namespace weather {

Q_LOGGING_CATEGORY(lcWeather, "brisolt.weather", QtWarningMsg)

}  // namespace weather
