// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "catalogue/log.h"
#include "settings/regular_file.h"

namespace catalogue {
namespace {

constexpr std::string_view kPlaylistEnding = ".m3u";
constexpr std::size_t kMaxPlaylistPath = 259;
// An address is a few hundred bytes; a playlist that has no line end for longer is no playlist,
// and reading on would cost time and memory that grow with the file.
constexpr std::size_t kMaxFirstLine = std::size_t{64} * 1024;
constexpr char kEndOfText = 26;

struct DirCloser final {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

class FileHandle final {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Names are bytes in whatever encoding the catalogue was written in, so only ASCII letters fold.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasPlaylistEnding(std::string_view name) {
    if (name.size() < kPlaylistEnding.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - kPlaylistEnding.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (asciiLower(tail[i]) != kPlaylistEnding[i]) {
            return false;
        }
    }
    return true;
}

// Empty when the folder can't be read: the lists then simply show nothing.
std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    const Dir dir(opendir(folder.c_str()));
    if (!dir) {
        qCInfo(lcCatalogue) << "folder not listed:" << folder.c_str() << std::strerror(errno);
        return names;
    }
    while (const dirent* entry = readdir(dir.get())) {
        names.emplace_back(entry->d_name);
    }
    return names;
}

// Bytes of a well-formed UTF-8 sequence starting at i, or 1 for a byte of another encoding.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0xC2   ? 1
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 1;
    if (length == 1 || i + length > text.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Characters as the lists show them: UTF-8 decoded, any other byte one character of its own.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        i += sequenceLength(text, i);
    }
    return count;
}

std::string otherErrorText(int errorNumber) {
    return "I/O error " + std::to_string(errorNumber);
}

PlaylistError tableError(int number) {
    return PlaylistError(number, ioErrorText(number));
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

PlaylistError errorFor(int error, const std::string& countryFolder) {
    qCInfo(lcCatalogue) << "playlist not read in" << countryFolder.c_str() << std::strerror(error);
    switch (error) {
        case ENOENT:
            return tableError(isFolder(countryFolder) ? 2 : 3);
        case ENOTDIR:
            return tableError(3);
        case EMFILE:
        case ENFILE:
            return tableError(4);
        case EACCES:
        case EPERM:
        case EISDIR:
            return tableError(5);
        default:
            // The system's own number, even where it equals one of the table's (EIO is 5).
            return PlaylistError(error, otherErrorText(error));
    }
}

// A catalogue copied from Windows may spell the ending "Москва.M3U".
std::optional<std::string> nameInAnyCase(const std::string& countryFolder,
                                         const std::string& playlistName) {
    if (!hasPlaylistEnding(playlistName)) {
        return std::nullopt;
    }
    const std::string_view stem =
        std::string_view(playlistName).substr(0, playlistName.size() - kPlaylistEnding.size());
    std::optional<std::string> found;
    for (const std::string& name : entryNames(countryFolder)) {
        const bool matches = name.size() == playlistName.size() && name.starts_with(stem) &&
                             hasPlaylistEnding(name) && name != playlistName;
        // The smallest of several spellings, so that the choice doesn't depend on the folder order.
        if (matches && (!found || name < *found)) {
            found = name;
        }
    }
    return found;
}

std::string readFirstLine(int fd, const std::string& path, const std::string& countryFolder) {
    std::string line;
    std::array<char, std::size_t{16} * 1024> buffer{};
    std::size_t length = 0;  // bytes of the line so far, carriage returns among them
    for (;;) {
        // Never more than one byte past the bound: that byte tells a line end from a longer line.
        const std::size_t wanted = std::min(buffer.size(), kMaxFirstLine + 1 - length);
        const ssize_t count = read(fd, buffer.data(), wanted);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw errorFor(errno, countryFolder);
        }
        if (count == 0) {
            return line;
        }
        for (ssize_t i = 0; i < count; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (c == '\n' || c == kEndOfText) {
                return line;
            }
            if (++length > kMaxFirstLine) {
                qCInfo(lcCatalogue)
                    << "playlist not read:" << path.c_str() << "has no line end within its first"
                    << kMaxFirstLine << "bytes";
                throw PlaylistError(EFBIG, "Слишком длинная первая строка плейлиста: более 64 КБ");
            }
            if (c != '\r') {
                line.push_back(c);
            }
        }
    }
}

}  // namespace

PlaylistError::PlaylistError(int errorNumber, const std::string& message)
    : std::runtime_error(message), errorNumber_(errorNumber) {}

std::string ioErrorText(int errorNumber) {
    switch (errorNumber) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        default:
            return otherErrorText(errorNumber);
    }
}

std::vector<std::string> ListCountries(const std::string& catalogue) {
    std::vector<std::string> countries = entryNames(catalogue);
    std::erase_if(countries,
                  [](const std::string& name) { return name.find('.') != std::string::npos; });
    return countries;
}

std::vector<std::string> ListLocalities(const std::string& country, const std::string& catalogue) {
    std::vector<std::string> localities = entryNames(catalogue + '/' + country);
    // Kept in place, each name cut where it is: a country of thousands makes no second string per
    // locality.
    std::erase_if(localities, [](const std::string& name) { return !hasPlaylistEnding(name); });
    for (std::string& name : localities) {
        name.resize(name.find('.'));
    }
    return localities;
}

std::string ReadForecastAddress(const std::string& country, const std::string& playlistName,
                                const std::string& catalogue) {
    const std::string countryFolder = catalogue + '/' + country;
    std::string path = countryFolder + '/' + playlistName;
    if (characterCount(path) > kMaxPlaylistPath) {
        throw PlaylistError(ENAMETOOLONG, "Слишком длинный путь к плейлисту: более 259 символов");
    }

    // Only plain files open, without blocking: a FIFO or a device could hold us or have effects.
    int fd = settings::openRegularFile(path);
    if (fd < 0 && errno == ENOENT) {
        if (const auto other = nameInAnyCase(countryFolder, playlistName)) {
            path = countryFolder + '/' + *other;
            fd = settings::openRegularFile(path);
        } else {
            errno = ENOENT;
        }
    }
    if (fd < 0 && errno == EINVAL) {
        qCInfo(lcCatalogue) << "playlist not read:" << path.c_str() << "is no plain file";
        throw tableError(5);
    }
    if (fd < 0) {
        throw errorFor(errno, countryFolder);
    }
    const FileHandle file(fd);
    return readFirstLine(file.get(), path, countryFolder);
}

}  // namespace catalogue
