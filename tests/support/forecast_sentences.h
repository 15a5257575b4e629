// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the forecast service says for the days of openMeteoForecast() (open_meteo_fake.h) that
// begin today, written out for the tests that run the service against the fake. What changes
// with the day the test runs stands as "…" on both sides: a day's heading, its weekday and date
// ("В субботу, девятнадцатого декабря."), as "….", and the weekday of a warning ("В среду
// гроза.") as "… гроза.".

// The text for the range of an address's number: 0 is days 1-2, 1 days 3-5 ... 5 days 13-14.
// Today's range tells what is left of today, which depends on the place's hour (0 ... 23) when
// it is said, after the weather now (not said of an old forecast: withNow false).
QString spokenRange(int number, int placeHour, bool withNow = true);

// The place's hour now, at an offset from UTC.
int placeHour(int utcOffsetSeconds);

// text with each day's heading made "…." and each warning's weekday "…".
QString withoutHeadings(const QString& text);
