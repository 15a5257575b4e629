// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/version_request.h"

#include <QByteArray>

#include "update/log.h"
#include "update/version_text.h"

namespace update {
namespace {

constexpr std::int64_t kMaxBody = 4096;  // a version, not a page; the offer box shows it whole

}  // namespace

// Sets no body size here; requestVersionText bounds that itself, whatever limits its caller
// passes.
net::TransferLimits versionRequestLimits() {
    net::TransferLimits limits;
    limits.connectTimeout = std::chrono::seconds(10);
    limits.totalTimeout = std::chrono::seconds(20);
    return limits;
}

VersionAnswer requestVersionText(const std::string& address, const net::TransferLimits& limits,
                                 const net::ProgressSink& progress) {
    QByteArray body;
    net::TransferLimits bounded = limits;
    // The caller may tighten the bound but not lift it: 1000 stays 1000, while 0, a negative value
    // or 10000 becomes 4096.
    if (bounded.maxBodySize <= 0 || bounded.maxBodySize > kMaxBody) {
        bounded.maxBodySize = kMaxBody;
    }
    VersionAnswer answer;
    answer.transfer = net::httpGet(
        address, bounded,
        [&](const char* data, std::size_t size) {
            // The body may come in several pieces, so they are gathered here and decoded only once
            // the transfer has ended.
            body.append(data, static_cast<qsizetype>(size));
            return true;
        },
        progress);
    if (answer.transfer.error == net::TransferError::TooLarge) {
        qCInfo(lcUpdate, "the version text is longer than %lld bytes",
               static_cast<long long>(bounded.maxBodySize));
    }
    // After a failure body may hold part of an answer; text then stays empty, and the caller finds
    // the reason in transfer.
    if (answer.transfer.ok()) {
        answer.text = versionText(body);
    }
    return answer;
}

}  // namespace update
