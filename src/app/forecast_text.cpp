// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/forecast_text.h"

#include <system_error>

#include "app/log.h"
#include "app/notices.h"
#include "net/http_get.h"
#include "net/web_address.h"
#include "places/forecast_address.h"
#include "playback/stream_address.h"

namespace {

// A forecast's text is a few kilobytes; nothing waits long for it.
net::TransferLimits textLimits() {
    net::TransferLimits limits;
    limits.connectTimeout = std::chrono::milliseconds{5000};
    limits.totalTimeout = std::chrono::milliseconds{10000};
    limits.maxBodySize = std::int64_t{1024} * 1024;
    return limits;
}

}  // namespace

// Held by shared_ptr from the object, the thread's function and the queued result, so the flag
// stays valid for whichever finishes last. The thread must be joined before the last reference
// goes, since destroying a joinable std::thread ends the program.
struct ForecastText::Worker {
    std::atomic<bool> cancelled{false};
    std::thread thread;
};

ForecastText::ForecastText(QObject* parent) : QObject(parent) {}

ForecastText::~ForecastText() {
    giveUp();
}

// Sets the flag first, then joins, so the wait lasts only until the transfer next calls its
// progress callback or ends. The worker captures this, so the destructor has to come through here
// before the object is gone.
void ForecastText::giveUp() {
    if (worker_ == nullptr) {
        return;
    }
    worker_->cancelled = true;
    if (worker_->thread.joinable()) {
        worker_->thread.join();
    }
    worker_.reset();
}

void ForecastText::fetch(const std::string& soundAddress) {
    giveUp();
    // The player sends bytes beyond ASCII percent-encoded, and so does this.
    const std::string address =
        playback::escapeBeyondAscii(places::forecastTextAddress(soundAddress));
    if (address.empty() || !net::isWebAddress(address)) {
        qCInfo(lcApp) << "no text beside" << net::addressForLog(soundAddress).c_str();
        // Queued, so that arrived() is emitted after fetch() has returned, as it is for a real
        // transfer.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT arrived(noTextAddressNotice(), false); }, Qt::QueuedConnection);
        return;
    }
    auto worker = std::make_shared<Worker>();
    worker_ = worker;
    const auto work = [this, worker, address] {
        std::string body;
        const net::TransferResult result = net::httpGet(
            address, textLimits(),
            [&body](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            },
            [worker](std::int64_t, std::int64_t) { return !worker->cancelled.load(); });
        // A fetch given up reports nothing, neither text nor failure.
        if (worker->cancelled) {
            return;
        }
        QString text = QString::fromUtf8(body).trimmed();
        // An answer of only white space counts as no text: it is trimmed to empty and gets the
        // notice for an empty text, not the one for a failed transfer.
        bool found = result.ok() && !text.isEmpty();
        if (!found) {
            qCInfo(lcApp) << "no text from" << net::addressForLog(address).c_str() << ":"
                          << result.reason.c_str();
            text = result.ok() ? emptyTextNotice() : textFailedNotice(result.error, result.status);
        }
        QMetaObject::invokeMethod(
            this,
            [this, worker, text, found] {
                // The flag may be set after the worker has checked it, with this call already
                // queued. Comparing the pointers here, on the object's own thread, drops such a
                // late result.
                if (worker != worker_) {
                    return;  // given up meanwhile
                }
                if (worker->thread.joinable()) {
                    worker->thread.join();  // it has nothing left to do but return
                }
                worker_.reset();
                Q_EMIT arrived(text, found);
            },
            Qt::QueuedConnection);
    };
    try {
        worker->thread = std::thread(work);
    } catch (const std::system_error& error) {
        qCInfo(lcApp) << "no worker for the text, fetched here:" << error.what();
        // The same steps run on the calling thread, which blocks for up to the 10 seconds of
        // textLimits(); the result is still queued, and the thread is then not joinable.
        work();
    }
}
