// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/regular_file.h"
#include "settings/replacing_file.h"

namespace settings {
namespace {

// The Windows profile functions' blanks: ^Z, DOS's old end of file, is one of them.
constexpr std::string_view kBlanks{" \t\v\f\x1a"};
constexpr std::string_view kUtf8Mark{"\xef\xbb\xbf"};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// A line and its own line break, so that lines we don't change go back as they came.
struct Line {
    std::string_view text;
    std::string_view end;  // CR LF, LF, a lone CR, or nothing at the end of the file
};

struct Document {
    std::string_view mark;  // a UTF-8 byte-order mark before the first line, kept on a rewrite
    std::vector<Line> lines;
};

// As the Windows functions read a file: CR, LF and CR LF each end a line.
Document parsed(std::string_view content) {
    Document document;
    if (content.starts_with(kUtf8Mark)) {
        document.mark = content.substr(0, kUtf8Mark.size());
        content.remove_prefix(kUtf8Mark.size());
    }
    while (!content.empty()) {
        const auto stop = content.find_first_of("\r\n");
        if (stop == std::string_view::npos) {
            document.lines.push_back({content, {}});
            break;
        }
        const bool crlf =
            content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n';
        const std::size_t length = crlf ? 2 : 1;
        document.lines.push_back({content.substr(0, stop), content.substr(stop, length)});
        content.remove_prefix(stop + length);
    }
    return document;
}

// "[name]" with blanks anywhere around the name; what follows the last "]" is ignored.
std::optional<std::string_view> sectionName(const Line& line) {
    const auto text = trimmed(line.text);
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    const auto close = text.rfind(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trimmed(text.substr(1, close - 1));
}

// Every other line that isn't blank is a key: up to its first "=", or the whole line, which
// names a key with no value (read as missing, rewritten in its place).
struct Entry {
    std::string_view key;
    std::optional<std::string_view> value;
};

std::optional<Entry> keyEntry(const Line& line) {
    const auto text = trimmed(line.text);
    if (text.empty()) {
        return std::nullopt;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return Entry{text, std::nullopt};
    }
    return Entry{trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1))};
}

// Lines [header, end) of the first section of that name; a later section of the same name is
// never looked at.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

bool isSection(const Line& line, std::string_view section) {
    const auto name = sectionName(line);
    return name && sameName(*name, trimmed(section));
}

std::optional<SectionRange> findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t header = 0; header < lines.size(); ++header) {
        if (isSection(lines[header], section)) {
            std::size_t end = header + 1;
            while (end < lines.size() && !sectionName(lines[end])) {
                ++end;
            }
            return SectionRange{header, end};
        }
    }
    return std::nullopt;
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

struct FileContent {
    std::string bytes;
};

// False when the file is there but can't be read as a regular file; a missing file is empty.
bool loadFile(const std::string& path, FileContent& file) {
    return readRegularFile(path, std::numeric_limits<std::size_t>::max(), file.bytes) ||
           errno == ENOENT;
}

// Anything that would change the file's layout (a line break, a "]" that ends the section name,
// an "=" inside a key, a key read as a comment or a section) can't be stored.
bool storable(std::string_view section, std::string_view key, std::string_view value) {
    constexpr std::string_view kBreaks{"\r\n\0", 3};
    for (const auto text : {section, key, value}) {
        if (text.find_first_of(kBreaks) != std::string_view::npos) {
            return false;
        }
    }
    const auto name = trimmed(key);
    return !trimmed(section).empty() && section.find(']') == std::string_view::npos &&
           !name.empty() && name.find('=') == std::string_view::npos && name.front() != ';' &&
           name.front() != '[';
}

void appendKeyLine(std::string& text, std::string_view key, std::string_view value) {
    text.append(key).append("=").append(value).append("\r\n");
}

void appendLine(std::string& text, const Line& line) {
    text.append(line.text).append(line.end);
}

std::string withValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value) {
    const Document document = parsed(content);
    const auto& lines = document.lines;
    std::string result(document.mark);
    const auto range = findSection(lines, section);
    if (!range) {
        for (const auto& line : lines) {
            appendLine(result, line);
        }
        if (!lines.empty() && lines.back().end.empty()) {
            result += "\r\n";
        }
        result.append("[").append(trimmed(section)).append("]\r\n");
        appendKeyLine(result, trimmed(key), value);
        return result;
    }

    // A rewritten key keeps its spelling; a new one goes after the section's last filled line,
    // before the blank lines that part it from the next section.
    std::optional<std::size_t> keyLine;
    std::string_view spelling = trimmed(key);
    std::size_t lastFilled = range->header;
    for (std::size_t i = range->header + 1; i < range->end && !keyLine; ++i) {
        if (const auto entry = keyEntry(lines[i]); entry && sameName(entry->key, spelling)) {
            keyLine = i;
            spelling = entry->key;
        } else if (entry) {
            lastFilled = i;
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == keyLine) {
            appendKeyLine(result, spelling, value);
            continue;
        }
        appendLine(result, lines[i]);
        if (!keyLine && i == lastFilled) {
            if (lines[i].end.empty()) {
                result += "\r\n";
            }
            appendKeyLine(result, spelling, value);
        }
    }
    return result;
}

}  // namespace

std::string readProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
    FileContent content;
    if (!loadFile(file, content)) {
        return defaultValue;
    }
    const Document document = parsed(content.bytes);
    const auto range = findSection(document.lines, section);
    if (!range) {
        return defaultValue;
    }
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (const auto entry = keyEntry(document.lines[i]);
            entry && sameName(entry->key, trimmed(key))) {
            return entry->value ? std::string(unquoted(*entry->value)) : defaultValue;
        }
    }
    return defaultValue;
}

bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
    return writeProfileStrings(file, section, {{key, value}});
}

bool writeProfileStrings(const std::string& file, const std::string& section,
                         const std::vector<ProfileEntry>& entries) {
    return writeProfileSections(file, {{section, entries}});
}

bool writeProfileSections(const std::string& file, const std::vector<ProfileSection>& sections) {
    for (const auto& section : sections) {
        for (const auto& [key, value] : section.entries) {
            if (!storable(section.name, key, value)) {
                errno = EINVAL;
                return false;
            }
        }
    }
    FileContent old;
    if (!loadFile(file, old)) {
        return false;
    }
    std::string bytes = std::move(old.bytes);
    for (const auto& section : sections) {
        for (const auto& [key, value] : section.entries) {
            bytes = withValue(bytes, section.name, key, value);
        }
    }
    ReplacingFile replacement(file);
    return replacement.isOpen() && replacement.write(bytes.data(), bytes.size()) &&
           replacement.commit();
}

std::int32_t profileTextToInt(const std::string& text, std::int32_t defaultValue) {
    // Leading blanks, one sign, a hexadecimal prefix or none, then digits up to the end.
    const std::size_t size = text.size();
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) {
        return defaultValue;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < size && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        i += 1;
    } else if (i + 1 < size && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == size) {
        return defaultValue;
    }
    // Hexadecimal takes all 32 bits as they stand ("$FFFFFFFF" is -1); decimal must fit the sign.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    std::uint64_t magnitude = 0;
    for (; i < size; ++i) {
        const char c = lowerAscii(text[i]);
        unsigned digit = 16;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        }
        if (digit >= base) {
            return defaultValue;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return defaultValue;
        }
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

}  // namespace settings
