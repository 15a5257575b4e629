// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/forecast_request.h"

#include <cstdint>

#include "net/web_address.h"

namespace weather {
namespace {

// A real answer of 15 days, hour by hour, is about 20 KB.
constexpr std::int64_t kLargestAnswer = std::int64_t{1024} * 1024;
constexpr long kMaxRedirects = 3;

}  // namespace

net::TransferLimits requestLimits(const SourceOptions& options, std::size_t places) {
    net::TransferLimits limits;
    limits.connectTimeout = options.connectTimeout;
    limits.totalTimeout = options.totalTimeout;
    limits.maxRedirects = kMaxRedirects;
    limits.maxBodySize = kLargestAnswer * static_cast<std::int64_t>(places);
    return limits;
}

std::string serverForLog(const std::string& baseAddress) {
    // The log form without its folders and file: the base address names no file.
    const std::string shown = net::addressForLog(baseAddress);
    return shown.substr(0, shown.find("/…/"));
}

FetchError fetchErrorOf(const net::TransferResult& transfer) {
    switch (transfer.error) {
        case net::TransferError::None:
            return FetchError::None;
        case net::TransferError::CannotConnect:
        case net::TransferError::SecureConnection:
            return FetchError::CannotConnect;
        case net::TransferError::TimedOut:
            return FetchError::TimedOut;
        case net::TransferError::ErrorStatus:
        // Sent round in circles, or to an address of no web protocol.
        case net::TransferError::TooManyRedirects:
        case net::TransferError::BadRedirect:
            return FetchError::ServiceError;
        case net::TransferError::NotHttp:
        case net::TransferError::Broken:
        case net::TransferError::TooLarge:
        case net::TransferError::WriteFailed:
        case net::TransferError::Cancelled:
        case net::TransferError::Failed:
            break;
    }
    return FetchError::BadAnswer;  // broken off, or no HTTP at all
}

}  // namespace weather
