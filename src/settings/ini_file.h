// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// INI files read as the Windows profile functions read them, also when another program wrote
// them: CR LF, LF or a lone CR ends a line; a UTF-8 byte-order mark before the first line is
// skipped; blanks (spaces, tabs, ^Z) around section names, key names and values don't count;
// section and key names match without regard to letter case; of two equal sections, and of two
// equal keys in one, only the first counts. A write keeps every other line of the file byte for
// byte, the byte-order mark included.
namespace settings {

// The key's value, blanks trimmed and one pair of quotes removed; defaultValue when the file,
// the section or the key is missing, or when the key's line has no "=".
std::string readProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue);

using ProfileEntry = std::pair<std::string, std::string>;  // key, value

// Sets keys of one section in one replacement of the file, so that it holds either all the new
// values or none: a key's first line in the section's first occurrence is rewritten (a line with
// no "=" included), a missing key is added after the section's last line that isn't blank, a
// missing section at the end; the file is created when its folder exists. The file is replaced
// whole (temporary file, flush, rename) or not at all, keeping its owner, group and permission
// bits; a symbolic link is followed, also to a file it names that doesn't exist yet, and is
// never replaced. False, with errno telling why, when it can't be written, when the owner can't
// be kept (EPERM), or when a name or a value holds a line break or would break the layout
// (EINVAL; then nothing is written).
bool writeProfileStrings(const std::string& file, const std::string& section,
                         const std::vector<ProfileEntry>& entries);

// Keys of several sections in one replacement of the file, as writeProfileStrings() sets those
// of one: all of them or none.
struct ProfileSection {
    std::string name;
    std::vector<ProfileEntry> entries;
};
bool writeProfileSections(const std::string& file, const std::vector<ProfileSection>& sections);

// writeProfileStrings with one key.
bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

// A stored position: decimal, or hexadecimal after "$", "x", "X", "0x" or "0X"; defaultValue for
// anything else or a number beyond 32 bits. Hexadecimal is the 32-bit pattern ("$FFFFFFFF": -1).
std::int32_t profileTextToInt(const std::string& text, std::int32_t defaultValue);

}  // namespace settings
