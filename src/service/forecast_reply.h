// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "weather/day_forecast.h"
#include "weather/forecast_source.h"

// What the service says for a forecast address: the range's days of the place's forecast, the
// age of an old one, or why there is none. Plain C++: no Qt.
namespace service {

struct Reply {
    std::string text;     // spoken as it is
    std::string version;  // what its sound is kept by; empty for a failure, which is not kept
    int firstDay = 0;     // the range asked for, days counted from 1 for the place's today
    int lastDay = 0;
};

// The calendar date at a place whose offset from UTC is utcOffsetSeconds.
weather::Date localDate(std::int64_t utcSeconds, int utcOffsetSeconds);

// The reply to forecast number (0 ... 5) at the moment now (seconds since the epoch, UTC). Day 1
// is the place's own today at that moment, so a forecast fetched yesterday starts at its second
// day; the hours already past are not told. Number 0 names today and tomorrow as such, after
// the weather now when the forecast's is recent.
Reply composeReply(const weather::ForecastResult& result, int number, std::int64_t now);

}  // namespace service
