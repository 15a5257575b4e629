// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "playback/audio_output.h"

namespace playback {

// Holds the audio device for the whole run and at most one forecast stream. Streams open on a
// worker thread, so that the caller's thread (the window's) goes on while a server keeps it
// waiting; the result comes back to the caller's thread through its event loop.
class ForecastPlayer final {
  public:
    // What an open came to: the stream that now plays, or 0 and why not.
    struct OpenResult {
        StreamHandle stream = 0;
        OpenFailure failure = OpenFailure::None;
    };

    ForecastPlayer() = default;
    ~ForecastPlayer();
    ForecastPlayer(const ForecastPlayer&) = delete;
    ForecastPlayer& operator=(const ForecastPlayer&) = delete;

    // False when the device can't be opened; the caller tells the user.
    bool OpenAudioDevice();
    // Gives up an open in progress and waits for its worker, then releases the device.
    void ReleaseAudioDevice();
    // Frees the current stream first, so that the old forecast falls silent at once; then opens
    // the address on a worker and starts it as soon as it has opened. An open still in progress
    // is given up: only the last request sounds. Its result goes to the open listener.
    void PlayStream(const std::string& address);
    // Pauses the current stream, and gives up an open in progress: nothing starts sounding.
    void PauseStream();

    using Clock = std::chrono::steady_clock;
    // Continues the current stream where it was paused, not before startAt (a screen reader may
    // speak until then).
    void ResumeStream(Clock::time_point startAt = {});
    // Goes to position in the current stream. One that plays, or has played to its end, sounds
    // from there, not before startAt; a paused one stays paused there.
    void SeekStream(std::chrono::milliseconds position, Clock::time_point startAt = {});
    // Where the current stream is, and how much of it has come so far.
    std::chrono::milliseconds position() const;
    AudioOutput::Received received() const;
    // The speed of the stream that plays, at once, and of every later one: so many times its
    // own, the pitch kept.
    void setSpeed(double speed);
    double speed() const { return speed_; }

    // True from PlayStream until its result has been handed over (or the open given up).
    bool isOpening() const { return opening_ != nullptr; }
    // Told on the caller's thread when the last requested open has ended, opened or not; an
    // open that was given up tells nothing.
    void setOpenListener(std::function<void(const OpenResult&)> listener);

    enum class Status { Stopped, Playing, Paused };
    // Stopped before the first forecast, while one opens, after a failed open, and once the
    // sound has come to its end by itself. Playing also while a continue waits for its start.
    Status status() const;
    // Told when a forecast comes to its end by itself or breaks off, on one of the audio layer's
    // threads: it may only hand the news over to the caller's own thread.
    void setEndListener(std::function<void()> listener);

    StreamHandle currentStream() const { return currentStream_; }
    AudioOutput& output() { return output_; }

  private:
    struct Open;
    void finish(const std::shared_ptr<Open>& open, OpenResult result);
    void giveUpOpening();
    void joinAll();
    // Plays the current stream at startAt, or now if that has passed; a later call, or a pause,
    // counts instead.
    void playAt(Clock::time_point startAt);

    AudioOutput output_;
    StreamHandle currentStream_ = 0;
    std::function<void(const OpenResult&)> openListener_;
    std::shared_ptr<Open> opening_;           // the open whose result counts, if any
    std::list<std::shared_ptr<Open>> opens_;  // every worker not yet joined
    double speed_ = 1.0;
    unsigned startsAsked_ = 0;  // counts the starts asked of playAt(), and what cancels them
    bool startWaits_ = false;   // the last one waits for its time
    QObject receiver_;          // the caller's thread, for the workers' results
};

}  // namespace playback
