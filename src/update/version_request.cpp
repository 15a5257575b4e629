// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/version_request.h"

#include <QByteArray>

#include "update/log.h"
#include "update/version_text.h"

namespace update {
namespace {

constexpr qsizetype kMaxBody = 4096;  // a version, not a page; the offer box shows it whole

}  // namespace

net::TransferLimits versionRequestLimits() {
    net::TransferLimits limits;
    limits.connectTimeout = std::chrono::seconds(10);
    limits.totalTimeout = std::chrono::seconds(20);
    return limits;
}

VersionAnswer requestVersionText(const std::string& address, const net::TransferLimits& limits,
                                 const net::ProgressSink& progress) {
    QByteArray body;
    bool tooLarge = false;
    VersionAnswer answer;
    answer.transfer = net::httpGet(
        address, limits,
        [&](const char* data, std::size_t size) {
            if (body.size() + static_cast<qsizetype>(size) > kMaxBody) {
                tooLarge = true;
                return false;
            }
            body.append(data, static_cast<qsizetype>(size));
            return true;
        },
        progress);
    if (tooLarge) {
        answer.transfer.error = net::TransferError::TooLarge;
        qCInfo(lcUpdate, "the version text is longer than %lld bytes",
               static_cast<long long>(kMaxBody));
    }
    if (answer.transfer.ok()) {
        answer.text = versionText(body);
    }
    return answer;
}

}  // namespace update
