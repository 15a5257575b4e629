// SPDX-License-Identifier: GPL-3.0-or-later
// A playlist of any content: its first line as the reader gives it, against the rule (up to LF,
// byte 26 or the end, carriage returns left out, 64 KiB at most), and the day-range addresses
// formed from it. A stretch of one repeated byte in the middle lets small inputs reach the bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "places/day_range.h"
#include "property_check.h"
#include "scratch_folder.h"

namespace {

using fuzz::check;

constexpr std::size_t kBound = std::size_t{64} * 1024;

// The first line by the rule, or nothing where it is longer than the bound.
std::optional<std::string> firstLine(const std::string& content) {
    const auto end = content.find_first_of(std::string("\n\x1a", 2));
    const std::string line = content.substr(0, end);
    if (line.size() > kBound) {
        return std::nullopt;
    }
    std::string kept;
    for (const char c : line) {
        if (c != '\r') {
            kept.push_back(c);
        }
    }
    return kept;
}

void checkDayRanges(const std::string& address) {
    for (int digit = 1; digit <= 5; ++digit) {
        const std::string ending = std::to_string(digit) + ".mp3";
        const std::string dayRange = places::dayRangeAddress(address, digit);
        const std::size_t kept = address.size() > 5 ? address.size() - 5 : 0;
        check(dayRange.size() == kept + ending.size(), "the last five characters give way");
        check(dayRange.compare(0, kept, address, 0, kept) == 0, "the address's start is kept");
        check(dayRange.ends_with(ending), "the day range's ending is appended");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Short, or near the bound, where an error of one byte shows.
    const auto stretch = input.ConsumeBool()
                             ? input.ConsumeIntegralInRange<std::size_t>(kBound - 300, kBound + 16)
                             : input.ConsumeIntegralInRange<std::size_t>(0, 64);
    const char filler = input.ConsumeIntegral<char>();
    const std::string head = input.ConsumeRandomLengthString(256);
    const std::string content =
        head + std::string(stretch, filler) + input.ConsumeRemainingBytesAsString();

    static const std::string catalogue = [] {
        std::string made = fuzz::scratchFolder() + "/data";
        std::filesystem::create_directories(made + "/Страна");
        return made;
    }();
    check(fuzz::writeFile(catalogue + "/Страна/Город.m3u", content),
          "the fuzzed playlist can be written");

    const std::optional<std::string> expected = firstLine(content);
    std::optional<std::string> read;
    try {
        read = catalogue::ReadForecastAddress("Страна", "Город.m3u", catalogue);
    } catch (const catalogue::PlaylistError& error) {
        check(error.errorNumber() == EFBIG, "the only error of a readable playlist is its length");
    }
    check(read == expected, "the first line follows the rule");
    checkDayRanges(read.value_or(head));
    return 0;
}
