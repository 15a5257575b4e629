// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_text.h"

namespace settings {
namespace {

// Escapes bytes into a quoted value and decodes them again in one pass each; the encoder writes
// upper-case digits, the decoder takes either case.
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string encodeProfileText(std::string_view bytes) {
    std::string value = "\"";
    for (const char c : bytes) {
        // Where char is signed, a UTF-8 byte such as 0xD0 would be negative and pass for a control
        // byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte < 0x20 || byte == 0x7f) {
            value += '%';
            value += kHexDigits[byte >> 4];
            value += kHexDigits[byte & 0xf];
        } else {
            value += c;
        }
    }
    return value + '"';
}

std::string decodeProfileText(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
            hexValue(value[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            // With the loop's own step this skips both digits, so a decoded "%" is never read
            // again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

}  // namespace settings
