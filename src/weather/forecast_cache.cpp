// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/forecast_cache.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

#include "settings/regular_file.h"
#include "settings/replacing_file.h"
#include "weather/forecast_answer.h"
#include "weather/log.h"

namespace weather {
namespace {

// Keeps the service's answers in files, reads them back and holds their folder within limits.
// storeForecastAnswer writes a first line of this mark and the fetch time, then the answer
// untouched; readCachedForecast checks that line, gives the rest to readForecastAnswer and adds
// the fetch time to the result. Both use the mark, so changing it makes files already stored
// unreadable. boundCacheFolder works apart from them, on the files' sizes and times alone.
constexpr std::string_view kMagic = "brisolt-forecast 1 ";
// An answer larger than the source takes, with its first line, is no file of ours.
constexpr std::size_t kLargestFile = std::size_t{1024} * 1024 + 64;

// Why a folder could not be made, in better words than "File exists" for a link to nowhere.
std::string folderProblem(const std::filesystem::path& folder, const std::error_code& error) {
    std::error_code ignored;
    // Climbs from the folder to its parents. is_symlink() looks at the link itself and exists() at
    // its target, so the two together find a link that leads nowhere. A relative path ends when
    // its parent is empty.
    for (std::filesystem::path at = folder; !at.empty() && at != at.root_path();
         at = at.parent_path()) {
        if (std::filesystem::is_symlink(at, ignored) && !std::filesystem::exists(at, ignored)) {
            return at.string() + " is a link to " +
                   std::filesystem::read_symlink(at, ignored).string() + ", which is not there";
        }
    }
    return error.message();
}

// Time and size are read once, so that sorting and counting work on the same values.
struct CacheFile {
    std::filesystem::path path;
    std::filesystem::file_time_type changed;
    std::uintmax_t size = 0;
};

}  // namespace

std::optional<PlaceForecast> readCachedForecast(const std::filesystem::path& file,
                                                std::string* why) {
    std::string content;
    // The reasons that follow are read from errno, so no other call may come between.
    if (!settings::readRegularFile(file.string(), kLargestFile, content)) {
        *why = errno == ENOENT   ? std::string()
               : errno == EFBIG  ? std::string("too large")
               : errno == EINVAL ? std::string("not a regular file")
                                 : std::string(std::strerror(errno));
        return std::nullopt;
    }
    const std::string_view text(content);
    const std::size_t lineEnd = text.find('\n');
    if (!text.starts_with(kMagic) || lineEnd == std::string_view::npos) {
        *why = "not a forecast file";
        return std::nullopt;
    }
    std::int64_t fetchedAt = 0;
    // The mark holds no line break, so the one found lies behind it and first is never past last.
    const char* first = text.data() + kMagic.size();
    const char* last = text.data() + lineEnd;
    const auto [end, error] = std::from_chars(first, last, fetchedAt);
    // The number must fill the rest of the line: "17x", a trailing space, no digits or a number
    // too large for 64 bits are all turned down.
    if (error != std::errc() || end != last) {
        *why = "no fetch time";
        return std::nullopt;
    }
    ForecastAnswer answer = readForecastAnswer(text.substr(lineEnd + 1));
    if (!answer.forecast) {
        *why = answer.why;
        return std::nullopt;
    }
    answer.forecast->fetchedAt = fetchedAt;
    return std::move(answer.forecast);
}

bool storeForecastAnswer(const std::filesystem::path& file, std::int64_t fetchedAt,
                         std::string_view answer, std::string* why) {
    std::error_code error;
    const std::filesystem::path& folder = file.parent_path();
    std::filesystem::create_directories(folder, error);
    if (error) {
        *why = "can't make " + folder.string() + ": " + folderProblem(folder, error);
        return false;
    }
    settings::ReplacingFile out(file.string());
    const std::string header = std::string(kMagic) + std::to_string(fetchedAt) + '\n';
    // The chain stops at the first failure, so commit() is reached only once the header and the
    // whole answer are written.
    if (!out.isOpen() || !out.write(header.data(), header.size()) ||
        !out.write(answer.data(), answer.size()) || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
}

void boundCacheFolder(const std::filesystem::path& folder, std::size_t maxFiles,
                      std::uintmax_t maxBytes) {
    settings::removeStaleTemporaries(folder.string());
    std::vector<CacheFile> files;
    std::uintmax_t bytes = 0;
    std::error_code error;
    // A folder that can't be opened gives an error at once, which leaves the list empty and
    // nothing to remove.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->path().extension() != kForecastFileEnding || !entry->is_regular_file(ignored)) {
            continue;
        }
        CacheFile file{entry->path(), entry->last_write_time(ignored), entry->file_size(ignored)};
        bytes += file.size;
        files.push_back(std::move(file));
    }
    if (files.size() <= maxFiles && bytes <= maxBytes) {
        return;
    }
    // The earliest change comes first; files changed at the same time come in no fixed order.
    std::sort(files.begin(), files.end(),
              [](const CacheFile& a, const CacheFile& b) { return a.changed < b.changed; });
    std::size_t count = files.size();
    for (const CacheFile& file : files) {
        // Checked before each removal, so no more go than needed: with five files and room for
        // three, two are removed if the bytes then fit.
        if (count <= maxFiles && bytes <= maxBytes) {
            break;
        }
        std::error_code ignored;
        // A file that couldn't be removed still counts, and the next oldest is tried in its place.
        if (std::filesystem::remove(file.path, ignored)) {
            --count;
            bytes -= file.size;
        }
    }
    qCInfo(lcWeather, "the cache holds %zu forecasts, %ju bytes: the oldest removed", count, bytes);
}

}  // namespace weather
