#pragma once

#include <cstdint>
#include <string>

// INI files with the semantics of the Windows profile functions: section and key names match
// without regard to letter case, and a write keeps every other line of the file byte for byte.
namespace settings {

// The key's value, blanks trimmed and one pair of quotes removed; defaultValue when the file,
// the section or the key is missing.
std::string readProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue);

// Sets one key, adding the section or the key when missing and creating the file when its folder
// exists. The file is replaced whole (temporary file, flush, rename) or not at all; false, with
// errno telling why, when it can't be written or when a name or the value holds a line break or
// would break the layout (EINVAL).
// A symbolic link is followed: the file it points to is replaced.
bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

// A stored position: decimal, or hexadecimal after "$", "x", "X", "0x" or "0X"; defaultValue for
// anything else or a number beyond 32 bits. Hexadecimal is the 32-bit pattern ("$FFFFFFFF": -1).
std::int32_t profileTextToInt(const std::string& text, std::int32_t defaultValue);

}  // namespace settings
