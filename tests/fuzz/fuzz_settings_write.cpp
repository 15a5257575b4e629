// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one key into a settings file of any content, then reading every key back: the key
// reads the value written, every other key reads as before, the file changes within the key's
// own line or by added lines only, and a failed write changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "property_check.h"
#include "scratch_folder.h"
#include "settings/ini_file.h"

namespace {

using fuzz::check;

// Blanks and tabs are trimmed; the Windows profile functions also trim the other spaces and
// Ctrl+Z. Names are compared and values expected either way, so that both readings pass.
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kSpaces = " \t\v\f\r\x1a";
// What a missing key reads as: no stored value holds a line feed.
const std::string kMissing = "\n";

std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a, kSpaces);
    b = trimmed(b, kSpaces);
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// What reading gives for a value written: blanks trimmed, one pair of quotes removed.
std::string readAs(std::string_view value, std::string_view blanks) {
    value = trimmed(value, blanks);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

struct Name {
    std::string section;
    std::string key;
};

// Every section and key the file might hold, lines split at CR and LF alike: a name that is no
// key reads as missing before and after, so a generous list costs nothing but time.
std::vector<Name> namesIn(std::string_view content) {
    std::vector<Name> names;
    std::optional<std::string> section;
    while (!content.empty() && names.size() < 64) {
        const auto end = content.find_first_of("\r\n");
        const auto text = trimmed(content.substr(0, end));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (!text.empty() && text.front() == '[' && text.find(']') != std::string_view::npos) {
            section = std::string(trimmed(text.substr(1, text.rfind(']') - 1)));
        } else if (const auto equals = text.find('=');
                   section && equals != std::string_view::npos && equals > 0) {
            names.push_back({*section, std::string(trimmed(text.substr(0, equals)))});
        }
    }
    return names;
}

// Whether the line that holds position at is a line of the key, with or without a value. A
// carriage return may end a line or belong to it: any of its parts that starts before that
// position may be the key's.
bool inKeyLine(std::string_view text, std::size_t at, std::string_view key) {
    const auto feed = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    while (start <= at) {
        const auto part = text.substr(start, text.find_first_of("\r\n", start) - start);
        // A line with no "=" is a key with no value, which the write fills in.
        const auto equals = part.find('=');
        if (sameName(equals == std::string_view::npos ? part : part.substr(0, equals), key)) {
            return true;
        }
        start += part.size() + 1;
    }
    return false;
}

// Old and new differ in one stretch: its old part stays within one line, which is the key's own,
// and its new part holds at most three line breaks ("\r\n" ending the old last line, a section
// and the key).
void checkChangedStretch(std::string_view before, std::string_view after, std::string_view key) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto removed = before.substr(prefix, before.size() - prefix - suffix);
    const auto added = after.substr(prefix, after.size() - prefix - suffix);
    check(removed.find('\n') == std::string_view::npos, "a write changes at most one line");
    check(removed.empty() || inKeyLine(before, prefix, key),
          "the one line changed is the key's own");
    std::size_t breaks = 0;
    for (const char c : added) {
        breaks += c == '\n' ? 1 : 0;
    }
    check(breaks <= 3, "a write adds at most a line end, a section and the key");
}

enum class Layout { File, NoFile, Link };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto layout = static_cast<Layout>(input.ConsumeIntegralInRange(0, 2));
    const std::string section = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string content = input.ConsumeRemainingBytesAsString();

    const std::string& folder = fuzz::scratchFolder();
    fuzz::emptyFolder(folder);
    const std::string file = folder + "/setings.ini";
    const std::string linked = folder + "/kept/setings.ini";
    if (layout == Layout::File) {
        check(fuzz::writeFile(file, content), "the fuzzed file can be written");
    } else if (layout == Layout::Link) {
        std::filesystem::create_directory(folder + "/kept");
        check(fuzz::writeFile(linked, content), "the fuzzed file can be written");
        std::filesystem::create_symlink("kept/setings.ini", file);
    }
    const std::optional<std::string> before = fuzz::readFile(file);
    const std::vector<std::string> entriesBefore = fuzz::folderEntries(folder);

    std::vector<std::pair<Name, std::string>> others;
    for (Name& name : namesIn(before.value_or(std::string()))) {
        if (!(sameName(name.section, section) && sameName(name.key, key))) {
            std::string read = settings::readProfileString(file, name.section, name.key, kMissing);
            others.emplace_back(std::move(name), std::move(read));
        }
    }

    const bool written = settings::writeProfileString(file, section, key, value);

    const std::optional<std::string> after = fuzz::readFile(file);
    check(fuzz::folderEntries(folder) == (written && layout == Layout::NoFile
                                              ? std::vector<std::string>{"setings.ini"}
                                              : entriesBefore),
          "no file is left beside the settings file");
    if (layout == Layout::Link) {
        check(std::filesystem::is_symlink(file), "the link stays a link");
        check(fuzz::folderEntries(folder + "/kept") == std::vector<std::string>{"setings.ini"},
              "no file is left beside the linked file");
    }
    if (!written) {
        check(after == before, "a failed write changes nothing");
        return 0;
    }
    check(after.has_value(), "a write leaves a file");
    const std::string read = settings::readProfileString(file, section, key, kMissing);
    check(read == readAs(value, kBlanks) || read == readAs(value, kSpaces),
          "the key reads the value written");
    for (const auto& [name, read] : others) {
        check(settings::readProfileString(file, name.section, name.key, kMissing) == read,
              "every other key reads as before");
    }
    checkChangedStretch(before.value_or(std::string()), *after, key);
    return 0;
}
