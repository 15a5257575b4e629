// SPDX-License-Identifier: GPL-3.0-or-later
#include "forecast/forecast_player.h"

namespace forecast {

// Plays one forecast at a time by passing calls on to the audio output. PlayStream() stores the
// handle that pausing and status() then use; a handle of 0 means that the address did not open.
bool ForecastPlayer::OpenAudioDevice() {
    return output_.openDevice();
}

void ForecastPlayer::ReleaseAudioDevice() {
    output_.releaseDevice();
}

// The old forecast falls silent and its download ends before the new address is contacted.
bool ForecastPlayer::PlayStream(const std::string& address) {
    output_.free(currentStream_);
    currentStream_ = output_.openUrl(address);
    output_.play(currentStream_);
    return currentStream_ != 0;
}

void ForecastPlayer::PauseStream() {
    output_.pause(currentStream_);
}

void ForecastPlayer::setEndListener(std::function<void()> listener) {
    // The stream's handle is dropped here. The listener is called unchecked, so it must not be an
    // empty function, which would throw.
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

}  // namespace forecast
