// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of a stored position against a reference written another way: the text taken
// apart with std::from_chars, the range checked in 64 bits. Numbers written out read back.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "property_check.h"
#include "settings/ini_file.h"

namespace {

std::optional<std::int32_t> reference(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars takes signs and prefixes of its own: only digits may be left.
    for (const char c : text) {
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) {
            return std::nullopt;
        }
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        const auto bits = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::int64_t number =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (magnitude > 2147483648u || number < INT32_MIN || number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = reference(text);
    // Two defaults: a text that stands for one of them still reads as it under the other.
    for (const std::int32_t fallback : {-7, 12345}) {
        const std::int32_t got = settings::profileTextToInt(text, fallback);
        fuzz::check(got == expected.value_or(fallback), "the conversion agrees with the reference");
    }

    // What the program itself writes reads back: any 32-bit number, in decimal and in hexadecimal.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i) {
        bits = bits << 8 | data[i];
    }
    const auto number = static_cast<std::int32_t>(bits);
    fuzz::check(settings::profileTextToInt(std::to_string(number), 0) == number,
                "a decimal number reads back");
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(bits));
    fuzz::check(settings::profileTextToInt(hex, 0) == number, "a hexadecimal number reads back");
    return 0;
}
