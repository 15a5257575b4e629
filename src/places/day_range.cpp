// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/day_range.h"

#include <array>

namespace places {

// Maps range numbers to days and to the file names that end forecast addresses. The table's index
// is the range number, and dayRangeOfFile() asks dayRange() whether a digit is in use, so a new
// row extends both.
std::optional<DayRange> dayRange(int number) {
    constexpr std::array<DayRange, 6> kRanges = {
        {{1, 2}, {3, 5}, {6, 7}, {8, 10}, {10, 12}, {13, 14}}};
    if (number < 0 || number >= static_cast<int>(kRanges.size())) {
        return std::nullopt;
    }
    return kRanges.at(static_cast<std::size_t>(number));
}

std::string dayRangeFile(int number, std::string_view ending) {
    return std::to_string(number) + std::string(ending);
}

std::optional<int> dayRangeOfFile(std::string_view file, std::string_view ending) {
    // The exact size admits one digit only, so "10.mp3" is refused, and it makes front() valid.
    if (file.size() != 1 + ending.size() || !file.ends_with(ending) || file.front() < '0' ||
        file.front() > '9') {
        return std::nullopt;
    }
    const int number = file.front() - '0';
    if (!dayRange(number)) {
        return std::nullopt;
    }
    return number;
}

std::string dayRangeAddress(const std::string& today, int number) {
    const std::size_t todaysFile = dayRangeFile(0).size();
    // The subtraction is unsigned and would wrap for an address shorter than "0.mp3".
    const std::size_t kept = today.size() > todaysFile ? today.size() - todaysFile : 0;
    return today.substr(0, kept) + dayRangeFile(number);
}

}  // namespace places
