// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace forecast {

// Why a catalogue read or a forecast stream failed, which the user only hears as silence or
// sees as a short error; off by default (QT_LOGGING_RULES or --verbose turn it on).
Q_DECLARE_LOGGING_CATEGORY(lcForecast)

}  // namespace forecast
