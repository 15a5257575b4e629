// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/web_address.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url parsed(const std::string& address) {
    Url url(curl_url());
    if (url == nullptr || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

// A part of the address, empty when it has none.
std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string result(text);
    curl_free(text);
    return result;
}

}  // namespace

bool isWebAddress(const std::string& address) {
    const Url url = parsed(address);
    if (url == nullptr) {
        return false;
    }
    const auto authority = address.find("://");
    if (authority == std::string::npos || address.compare(authority + 3, 1, "/") == 0) {
        return false;
    }
    const std::string scheme = part(url.get(), CURLUPART_SCHEME);
    return (scheme == "http" || scheme == "https") && !part(url.get(), CURLUPART_HOST).empty();
}

std::string addressForLog(const std::string& address) {
    const Url url = parsed(address);
    if (url == nullptr) {
        return "(not an address)";
    }
    const std::string port = part(url.get(), CURLUPART_PORT);
    const std::string path = part(url.get(), CURLUPART_PATH);
    const auto slash = path.rfind('/');
    return part(url.get(), CURLUPART_SCHEME) + "://" + part(url.get(), CURLUPART_HOST) +
           (port.empty() ? "" : ":" + port) + "/…/" +
           (slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace net
