// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the forecast service says for the days of openMeteoForecast() (open_meteo_fake.h) that
// begin today, written out for the tests that run the service against the fake. A day's
// heading, its weekday and date ("В субботу, девятнадцатого декабря: "), changes with the day
// the test runs, so it stands as "…: " on both sides.

// The text for the range of an address's number: 0 is days 1-2, 1 days 3-5 ... 5 days 13-14.
QString spokenRange(int number);

// text with each day's heading made "…: ".
QString withoutHeadings(const QString& text);
