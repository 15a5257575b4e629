// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The day ranges of a place's forecasts: a forecast address ends in "N.mp3", and N tells its
// days. The menu goes from today's address to another range's; the service reads N back. Plain
// C++: no Qt.
namespace places {

// Days of a range, counted from 1 for the place's today.
struct DayRange {
    int first = 0;
    int last = 0;
};

// The days of a range's number: 0 is days 1-2 (today and tomorrow), 1 days 3-5, 2 days 6-7,
// 3 days 8-10, 4 days 10-12, 5 days 13-14. Empty outside 0...5.
std::optional<DayRange> dayRange(int number);

// A range's sound, "N.mp3", and the text it speaks, "N.txt".
inline constexpr std::string_view kSoundEnding = ".mp3";
inline constexpr std::string_view kTextEnding = ".txt";

// "3.mp3": the last part of the address of range number (or with another ending).
std::string dayRangeFile(int number, std::string_view ending = kSoundEnding);

// The number of a last part "N.mp3" (or N and another ending) whose N is a range's; empty for
// anything else.
std::optional<int> dayRangeOfFile(std::string_view file, std::string_view ending = kSoundEnding);

// Today's address less its last five characters (today's "0.mp3"), then the file of number.
std::string dayRangeAddress(const std::string& today, int number);

}  // namespace places
