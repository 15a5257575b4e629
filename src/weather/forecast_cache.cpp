/*
 * Keeps a raw service answer on disk under a first line with its fetch time, and reads it back.
 * Reading checks size, first line and fetch time in turn before readForecastAnswer() parses the
 * rest, so a kept answer passes the same checks as a new one. Both functions write to why without
 * a null check, so callers must pass a string.
 */
#include "weather/forecast_cache.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

#include "settings/replacing_file.h"
#include "weather/forecast_answer.h"

namespace weather {
namespace {

constexpr std::string_view kMagic = "brisolt-forecast 1 ";
// An answer larger than the source takes, with its first line, is no file of ours.
constexpr std::size_t kLargestFile = std::size_t{1024} * 1024 + 64;

}  // namespace

std::optional<PlaceForecast> readCachedForecast(const std::filesystem::path& file,
                                                std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *why = errno == ENOENT ? std::string() : std::strerror(errno);
        return std::nullopt;
    }
    std::string content;
    std::array<char, 16384> piece{};
    // The last, partly filled read fails but still has a gcount, so its bytes are kept; the loop
    // ends when a read brings nothing.
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0) {
        content.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (content.size() > kLargestFile) {
            *why = "too large";
            return std::nullopt;
        }
    }
    if (in.bad()) {
        *why = "can't be read";
        return std::nullopt;
    }
    const std::string_view text(content);
    const std::size_t lineEnd = text.find('\n');
    if (!text.starts_with(kMagic) || lineEnd == std::string_view::npos) {
        *why = "not a forecast file";
        return std::nullopt;
    }
    std::int64_t fetchedAt = 0;
    // The magic holds no newline, so the line end found lies at or after this point and first
    // never passes last.
    const char* first = text.data() + kMagic.size();
    const char* last = text.data() + lineEnd;
    const auto [end, error] = std::from_chars(first, last, fetchedAt);
    // The number must fill the rest of the line: "123x", a second blank or no digits at all are
    // refused.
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
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        *why = "can't make " + file.parent_path().string() + ": " + error.message();
        return false;
    }
    settings::ReplacingFile out(file.string());
    const std::string header = std::string(kMagic) + std::to_string(fetchedAt) + '\n';
    // The order matters: commit() is reached only when the file is open and both writes have
    // succeeded.
    if (!out.isOpen() || !out.write(header.data(), header.size()) ||
        !out.write(answer.data(), answer.size()) || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
}

}  // namespace weather
