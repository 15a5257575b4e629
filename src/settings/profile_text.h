// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Any bytes as a settings file's value, read back as they were: the reader trims blanks and takes
// one pair of quotes off (readProfileString()), and a line break ends the value. The stored form
// is the bytes in double quotes, with "%" and every control byte (below 0x20, and 0x7f) written as
// "%" and two hexadecimal digits: «"Россия"», «" a=b; "», «"two%0Alines"».
namespace settings {

std::string encodeProfileText(std::string_view bytes);

// The bytes of a value as readProfileString() gives it, quotes already off. A "%" that two
// hexadecimal digits don't follow stays as it is, so a value written by hand reads as written.
std::string decodeProfileText(std::string_view value);

}  // namespace settings
