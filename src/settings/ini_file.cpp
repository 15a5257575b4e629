#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/replacing_file.h"

namespace settings {
namespace {

constexpr std::string_view kBlanks = " \t";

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

// Each line with its own line break, so that lines we don't change go back as they came.
std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const auto end = content.find('\n');
        const auto length = end == std::string_view::npos ? content.size() : end + 1;
        lines.push_back(content.substr(0, length));
        content.remove_prefix(length);
    }
    return lines;
}

std::string_view lineText(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<std::string_view> sectionName(std::string_view line) {
    const auto text = trimmed(lineText(line));
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    const auto close = text.rfind(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trimmed(text.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> keyEntry(std::string_view line) {
    const auto text = trimmed(lineText(line));
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return std::nullopt;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return std::nullopt;
    }
    return Entry{trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1))};
}

// Lines [header, end) of the first section of that name; a later section of the same name is
// never looked at.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

bool isSection(std::string_view line, std::string_view section) {
    const auto name = sectionName(line);
    return name && sameName(*name, trimmed(section));
}

std::optional<SectionRange> findSection(const std::vector<std::string_view>& lines,
                                        std::string_view section) {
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
    // Non-blocking, so that a FIFO in the file's place can't hold us.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0;
    if (ok && !S_ISREG(status.st_mode)) {
        ok = false;
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    }
    char buffer[8192];
    while (ok) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        file.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    const int reason = errno;
    close(fd);
    errno = reason;
    return ok;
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

// Ends an unterminated last line before more is added. A carriage return already there becomes
// the CR of CR LF: "\r\r\n" would give its value a trailing CR.
void endLastLine(std::string& text) {
    if (!text.empty() && text.back() != '\n') {
        text += text.back() == '\r' ? "\n" : "\r\n";
    }
}

void appendKeyLine(std::string& text, std::string_view key, std::string_view value) {
    text.append(key).append("=").append(value).append("\r\n");
}

std::string withValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value) {
    const auto lines = splitLines(content);
    const auto range = findSection(lines, section);
    if (!range) {
        std::string result(content);
        endLastLine(result);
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
        } else if (!trimmed(lineText(lines[i])).empty()) {
            lastFilled = i;
        }
    }
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == keyLine) {
            appendKeyLine(result, spelling, value);
            continue;
        }
        result += lines[i];
        if (!keyLine && i == lastFilled) {
            endLastLine(result);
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
    const auto lines = splitLines(content.bytes);
    const auto range = findSection(lines, section);
    if (!range) {
        return defaultValue;
    }
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (const auto entry = keyEntry(lines[i]); entry && sameName(entry->key, trimmed(key))) {
            return std::string(unquoted(entry->value));
        }
    }
    return defaultValue;
}

bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (!storable(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    FileContent old;
    if (!loadFile(file, old)) {
        return false;
    }
    // A settings file kept elsewhere through a symbolic link stays there: the link is followed.
    ReplacingFile replacement(file);
    const std::string bytes = withValue(old.bytes, section, key, value);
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
