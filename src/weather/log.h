#pragma once

#include <QLoggingCategory>

namespace weather {

// Why a forecast could not be fetched, read or kept on disk, which the listener only hears as
// an old forecast or a short explanation; off by default (QT_LOGGING_RULES turns it on).
Q_DECLARE_LOGGING_CATEGORY(lcWeather)

}  // namespace weather
