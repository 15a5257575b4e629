/*
 * Defines the lcWeather category that the header declares; debug and info messages start disabled.
 */
#include "weather/log.h"

namespace weather {

Q_LOGGING_CATEGORY(lcWeather, "brisolt.weather", QtWarningMsg)

}  // namespace weather
