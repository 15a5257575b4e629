// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/web_address.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace net {
namespace {

// The parts of "scheme://[user[:password]@]host[:port][/path][?query][#fragment]" that matter
// here, each as written.
struct Parts {
    std::string scheme;  // in small letters
    std::string_view host;
    std::string_view port;
    std::string_view path;
};

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks, control characters and NUL, which no address holds unencoded.
bool hasForbiddenByte(std::string_view address) {
    return std::any_of(address.begin(), address.end(), [](char c) {
        // Where plain char is signed, a byte of a non-ASCII letter is negative and would pass the
        // "<= 0x20" test, so it is compared as unsigned.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

std::optional<std::string> schemeOf(std::string_view address, std::size_t end) {
    if (end == 0 || !isAsciiLetter(address.front())) {
        return std::nullopt;
    }
    std::string scheme;
    for (const char c : address.substr(0, end)) {
        if (!isAsciiLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return scheme;
}

// Cuts the address from the left: scheme, authority, path, then user, host and port within the
// authority. All parts but the scheme are views into the address, so its text must outlive the
// result.
std::optional<Parts> split(std::string_view address) {
    const auto separator = address.find("://");
    if (separator == std::string_view::npos || hasForbiddenByte(address)) {
        return std::nullopt;
    }
    std::optional<std::string> scheme = schemeOf(address, separator);
    if (!scheme) {
        return std::nullopt;
    }
    Parts parts;
    parts.scheme = std::move(*scheme);
    const std::string_view rest = address.substr(separator + 3);
    // With no delimiter the search gives npos, and min() turns that into "up to the end".
    const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view afterAuthority = rest.substr(authorityEnd);
    parts.path = afterAuthority.substr(
        0, std::min(afterAuthority.find_first_of("?#"), afterAuthority.size()));
    // The last "@" counts, so for "u:p@q@host" the host is "host" and no piece of the password
    // stays in it.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // the user name and password
    }
    // An IPv6 host is in brackets, for the colons inside it.
    const auto hostEnd = authority.starts_with('[')
                             ? authority.find(']')
                             : std::min(authority.find(':'), authority.size());
    // Only an opening bracket without its "]" gets here; a missing colon has already become the
    // authority's size.
    if (hostEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // The closing bracket stays with the host: "[::1]:8080" gives "[::1]" and ":8080".
    const std::size_t portStart = authority.starts_with('[') ? hostEnd + 1 : hostEnd;
    parts.host = authority.substr(0, portStart);
    const std::string_view port = authority.substr(portStart);
    if (!port.empty()) {
        if (port.front() != ':' ||
            !std::all_of(port.begin() + 1, port.end(), [](char c) { return isDigit(c); })) {
            return std::nullopt;
        }
        parts.port = port.substr(1);
    }
    return parts;
}

// Expects digits only, as split() leaves them. Comparing text avoids overflow for long numbers:
// without leading zeros, five digits sort as their values do, so "065535" passes and "65536"
// fails. An empty port passes.
bool isPortNumber(std::string_view port) {
    const auto digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    return digits.size() < 5 || (digits.size() == 5 && digits <= "65535");
}

}  // namespace

bool isWebAddress(const std::string& address) {
    const std::optional<Parts> parts = split(address);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty() &&
           parts->host != "[]" && isPortNumber(parts->port);
}

std::string addressForLog(const std::string& address) {
    const std::optional<Parts> parts = split(address);
    if (!parts) {
        return "(not an address)";
    }
    const auto slash = parts->path.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? parts->path : parts->path.substr(slash + 1);
    return parts->scheme + "://" + std::string(parts->host) +
           (parts->port.empty() ? "" : ":" + std::string(parts->port)) + "/…/" + std::string(file);
}

}  // namespace net
