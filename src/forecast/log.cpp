#include "forecast/log.h"

namespace forecast {

Q_LOGGING_CATEGORY(lcForecast, "brisolt.forecast", QtWarningMsg)

}  // namespace forecast
