// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "forecast/audio_output.h"

namespace forecast {

// Holds the audio device for the whole run and at most one forecast stream.
class ForecastPlayer final {
  public:
    ForecastPlayer() = default;
    ForecastPlayer(const ForecastPlayer&) = delete;
    ForecastPlayer& operator=(const ForecastPlayer&) = delete;

    // False when the device can't be opened; the caller tells the user.
    bool OpenAudioDevice();
    void ReleaseAudioDevice();
    // Frees the current stream first, then opens and starts the address. False when it did not
    // open (the reason is in the log); the player itself says nothing about it.
    bool PlayStream(const std::string& address);
    void PauseStream();

    enum class Status { Stopped, Playing, Paused };
    // Stopped before the first forecast, after a failed open, and once the sound has come to its
    // end by itself.
    Status status() const;
    // Told when a forecast comes to its end by itself or breaks off, on one of the audio layer's
    // threads: it may only hand the news over to the caller's own thread.
    void setEndListener(std::function<void()> listener);

    StreamHandle currentStream() const { return currentStream_; }
    AudioOutput& output() { return output_; }

  private:
    AudioOutput output_;
    StreamHandle currentStream_ = 0;
};

}  // namespace forecast
