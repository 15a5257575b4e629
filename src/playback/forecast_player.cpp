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
    double speed = 1.0;  // the speed it opens at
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
    stoppedOnItsWay_ = false;
    ++startsAsked_;
    startWaits_ = false;
    output_.free(currentStream_);
    currentStream_ = 0;
    address_ = address;
    startAt_ = startAt;
    startOpen(address);
}

void ForecastPlayer::startOpen(const std::string& address) {
    auto open = std::make_shared<Open>();
    open->speed = speed_;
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
    result.stream =
        output_.openUrl(address, &result.failure, &open.giveUp,
                        std::max(left, std::chrono::milliseconds{0}), open.speed, &open.playAtOnce);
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
    if (open->speed != speed_) {
        output_.setRate(currentStream_, speed_);  // changed while it opened
    }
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
    // Nothing of it was heard: a continue opens it anew, from its start.
    stoppedOnItsWay_ = stoppedOnItsWay_ || isOpening();
    giveUpOpening();
    ++startsAsked_;
    startWaits_ = false;
    output_.pause(currentStream_);
}

void ForecastPlayer::ResumeStream(Clock::time_point startAt) {
    if (stoppedOnItsWay_) {
        PlayStream(address_, startAt);
        return;
    }
    if (output_.status(currentStream_) == StreamStatus::Paused) {
        playAt(startAt);
    }
}

void ForecastPlayer::SeekStream(std::chrono::milliseconds position, Clock::time_point startAt) {
    const StreamStatus before = output_.status(currentStream_);
    if (before == StreamStatus::None) {
        return;
    }
    const bool sounds = before != StreamStatus::Paused || startWaits_;
    if (sounds && Clock::now() < startAt) {
        output_.pause(currentStream_);  // silent until the place is heard from its start
    }
    output_.seek(currentStream_, position);
    if (sounds) {
        playAt(startAt);
    }
}

void ForecastPlayer::playAt(Clock::time_point startAt) {
    const unsigned start = ++startsAsked_;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(startAt - Clock::now());
    if (left <= std::chrono::milliseconds{0}) {
        startWaits_ = false;
        output_.play(currentStream_);
        return;
    }
    startWaits_ = true;
    QTimer::singleShot(left, Qt::PreciseTimer, &receiver_, [this, start] {
        if (start == startsAsked_) {
            startWaits_ = false;
            output_.play(currentStream_);
        }
    });
}

std::chrono::milliseconds ForecastPlayer::position() const {
    return output_.position(currentStream_);
}

AudioOutput::Received ForecastPlayer::received() const {
    return output_.received(currentStream_);
}

void ForecastPlayer::setSpeed(double speed) {
    speed_ = speed;
    output_.setRate(currentStream_, speed);
}

void ForecastPlayer::setOpenListener(std::function<void(const OpenResult&)> listener) {
    openListener_ = std::move(listener);
}

void ForecastPlayer::setEndListener(std::function<void()> listener) {
    output_.setEndListener([listener = std::move(listener)](StreamHandle) { listener(); });
}

ForecastPlayer::Status ForecastPlayer::status() const {
    if (startWaits_) {
        return Status::Playing;
    }
    if (stoppedOnItsWay_) {
        return Status::Paused;
    }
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
