// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/forecast_player.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "playback/log.h"

namespace playback {

// One open on its worker. giveUp is read by the worker, everything else only on the caller's
// thread.
struct ForecastPlayer::Open {
    std::atomic<bool> giveUp{false};
    std::thread worker;
};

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
    opening_.reset();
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
void ForecastPlayer::PlayStream(const std::string& address) {
    giveUpOpening();
    output_.free(currentStream_);
    currentStream_ = 0;
    auto open = std::make_shared<Open>();
    opening_ = open;
    opens_.push_back(open);
    const auto deliver = [this, open](OpenResult result) {
        QMetaObject::invokeMethod(
            &receiver_, [this, open, result] { finish(open, result); }, Qt::QueuedConnection);
    };
    try {
        open->worker = std::thread([this, open, address, deliver] {
            OpenResult result;
            // Playing as soon as it is open: finish() need not be waited for.
            result.stream = output_.openUrl(address, &result.failure, &open->giveUp, true);
            deliver(result);
        });
    } catch (const std::system_error& error) {
        qCInfo(lcPlayback) << "no worker for the open, opened here:" << error.what();
        OpenResult result;
        result.stream = output_.openUrl(address, &result.failure, &open->giveUp, true);
        deliver(result);
    }
}

void ForecastPlayer::finish(const std::shared_ptr<Open>& open, OpenResult result) {
    if (open->worker.joinable()) {
        open->worker.join();  // it has nothing left to do but return
    }
    opens_.remove(open);
    if (open != opening_) {
        output_.free(result.stream);  // a later request, or a pause, came first
        return;
    }
    opening_.reset();
    currentStream_ = result.stream;
    output_.play(currentStream_);
    if (openListener_) {
        openListener_(result);
    }
}

void ForecastPlayer::giveUpOpening() {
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
