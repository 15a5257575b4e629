// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/stream_address.h"

#include <gst/gst.h>

#include "net/web_address.h"

namespace playback {
namespace {

// The bytes that pass picks out, percent-encoded: the server decodes them to the very same bytes.
template <typename Pass>
std::string percentEncoded(const std::string& url, Pass pass) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (pass(byte)) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The address as the web-address check sees it: GStreamer's HTTP source takes blanks and control
// characters in an address (it encodes them, and drops those at its end), as playlists have always
// had them, so they count as encoded.
std::string checkedForm(const std::string& url) {
    return percentEncoded(url, [](unsigned char byte) { return byte <= 0x20 || byte == 0x7F; });
}

}  // namespace

std::string escapeBeyondAscii(const std::string& url) {
    return percentEncoded(url, [](unsigned char byte) { return byte >= 0x80; });
}

bool isStreamAddress(const std::string& url) {
    return url.find('\0') == std::string::npos && net::isWebAddress(checkedForm(url)) &&
           gst_uri_is_valid(url.c_str());
}

std::string addressForLog(const std::string& url) {
    return net::addressForLog(checkedForm(url));
}

}  // namespace playback
