// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/forecast_player.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "playback/log.h"

namespace playback {

// One open on its worker. giveUp is read by the worker, everything else only on the caller's
// thread.
struct ForecastPlayer::Open {
    std::atomic<bool> giveUp{false};
    // Whether the stream may sound as soon as it has opened, finish() not waited for: its start
    // has come by then.
    std::atomic<bool> playAtOnce{false};
    std::thread worker;
};

ForecastPlayer::ForecastPlayer() {
    startTimer_.setSingleShot(true);
    startTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&startTimer_, &QTimer::timeout, &receiver_, [this] {
        if (!waiting_) {
            return;
        }
        if (Clock::now() < startAt_) {
            delayStart(startAt_);  // moved on meanwhile
            return;
        }
        waiting_ = false;
        startOpen(address_);
    });
}

ForecastPlayer::~ForecastPlayer() {
    joinAll();
}

bool ForecastPlayer::OpenAudioDevice() {
    return output_.openDevice();
}

void ForecastPlayer::ReleaseAudioDevice() {
    joinAll();
    output_.releaseDevice();
}

void ForecastPlayer::joinAll() {
    giveUpOpening();
    for (const auto& open : opens_) {
        open->giveUp = true;
    }
    for (const auto& open : opens_) {
        if (open->worker.joinable()) {
            open->worker.join();
        }
    }
    // What they opened meanwhile stays with the audio layer until the device is released.
    opens_.clear();
}

// The old forecast falls silent and its download ends before the new address is contacted.
void ForecastPlayer::PlayStream(const std::string& address, Clock::time_point startAt) {
    giveUpOpening();
    output_.free(currentStream_);
    currentStream_ = 0;
    address_ = address;
    startAt_ = startAt;
    startOpen(address);
}

void ForecastPlayer::startOpen(const std::string& address) {
    auto open = std::make_shared<Open>();
    open->playAtOnce = Clock::now() >= startAt_;
    opening_ = open;
    opens_.push_back(open);
    const auto deliver = [this, open](OpenResult result) {
        QMetaObject::invokeMethod(
            &receiver_, [this, open, result = std::move(result)] { finish(open, result); },
            Qt::QueuedConnection);
    };
    const auto work = [this, open, address, deliver] { deliver(openOnWorker(address, *open)); };
    try {
        open->worker = std::thread(work);
    } catch (const std::system_error& error) {
        qCInfo(lcPlayback) << "no worker for the open, opened here:" << error.what();
        work();
    }
}

ForecastPlayer::OpenResult ForecastPlayer::openOnWorker(const std::string& address, Open& open) {
    const Clock::time_point deadline = Clock::now() + output_.openTimeout();
    OpenResult result;
    if (beforeOpen_) {
        result.notice = beforeOpen_(address, deadline, open.giveUp);
        if (!result.notice.empty()) {
            result.failure = OpenFailure::Other;
            return result;
        }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    result.stream = output_.openUrl(address, &result.failure, &open.giveUp,
                                    std::max(left, std::chrono::milliseconds{0}), &open.playAtOnce);
    return result;
}

void ForecastPlayer::finish(const std::shared_ptr<Open>& open, const OpenResult& result) {
    if (open->worker.joinable()) {
        open->worker.join();  // it has nothing left to do but return
    }
    opens_.remove(open);
    if (open != opening_) {
        output_.free(result.stream);  // a later request, or a pause, came first
        return;
    }
    opening_.reset();
    if (result.stream != 0 && Clock::now() < startAt_) {
        // Opened before its start: a stream held that long before it plays would sound only as
        // much later again (pulsesink, GStreamer 1.22). It is opened anew at its start, from
        // what the server has made meanwhile; a failure is known by now.
        output_.free(result.stream);
        waiting_ = true;
        delayStart(startAt_);
        return;
    }
    currentStream_ = result.stream;
    output_.play(currentStream_);
    if (openListener_) {
        openListener_(result);
    }
}

void ForecastPlayer::delayStart(Clock::time_point startAt) {
    if (!isOpening()) {
        return;
    }
    startAt_ = std::max(startAt_, startAt);
    if (opening_ != nullptr && Clock::now() < startAt_) {
        opening_->playAtOnce = false;
    }
    if (waiting_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(startAt_ - Clock::now());
        startTimer_.start(std::max(left, std::chrono::milliseconds{0}));
    }
}

void ForecastPlayer::giveUpOpening() {
    startTimer_.stop();
    waiting_ = false;
    if (opening_ != nullptr) {
        opening_->giveUp = true;
        opening_.reset();
    }
}

void ForecastPlayer::PauseStream() {
    giveUpOpening();
    output_.pause(currentStream_);
}

void ForecastPlayer::setOpenListener(std::function<void(const OpenResult&)> listener) {
    openListener_ = std::move(listener);
}

void ForecastPlayer::setEndListener(std::function<void()> listener) {
    output_.setEndListener([listener = std::move(listener)](StreamHandle) { listener(); });
}

ForecastPlayer::Status ForecastPlayer::status() const {
    switch (output_.status(currentStream_)) {
        case StreamStatus::Playing:
            return Status::Playing;
        case StreamStatus::Paused:
            return Status::Paused;
        case StreamStatus::None:
        case StreamStatus::Ended:
            break;
    }
    return Status::Stopped;
}

}  // namespace playback
