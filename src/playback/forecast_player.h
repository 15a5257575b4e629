// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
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
        std::string notice;  // the before-open step's own words, when it ended the open
    };

    // Run on the open's worker before the stream is opened, so that what the address needs can
    // be made ready there (the window starts the local forecast service). It must return by the
    // deadline, the open's own, or soon after giveUp turns true; the open then has what is left
    // of its time-out. An empty answer lets the open go on; any other ends it, as its notice.
    using BeforeOpen = std::function<std::string(const std::string& address,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 const std::atomic<bool>& giveUp)>;
    void setBeforeOpen(BeforeOpen step) { beforeOpen_ = std::move(step); }

    ForecastPlayer();
    ~ForecastPlayer();
    ForecastPlayer(const ForecastPlayer&) = delete;
    ForecastPlayer& operator=(const ForecastPlayer&) = delete;

    // False when the device can't be opened; the caller tells the user.
    bool OpenAudioDevice();
    // Gives up an open in progress and waits for its worker, then releases the device.
    void ReleaseAudioDevice();
    using Clock = std::chrono::steady_clock;

    // Frees the current stream first, so that the old forecast falls silent at once; then opens
    // the address on a worker and starts it as soon as it has opened, but not before startAt (a
    // screen reader may speak until then). An open still in progress, or a forecast waiting for
    // its start, is given up: only the last request sounds. Its result goes to the open
    // listener as it starts, or as soon as it has failed.
    void PlayStream(const std::string& address, Clock::time_point startAt = {});
    // Moves the start of the forecast on its way to no earlier than startAt; nothing once it
    // plays.
    void delayStart(Clock::time_point startAt);
    // Pauses the current stream, and gives up an open in progress: nothing starts sounding. A
    // forecast given up so on its way counts as paused at its start.
    void PauseStream();

    // Continues the current stream where it was paused, not before startAt (a screen reader may
    // speak until then); one paused on its way is asked for again, to start at startAt.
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

    // True from PlayStream until its result has been handed over (or the open given up), the
    // wait for its start included.
    bool isOpening() const { return opening_ != nullptr || waiting_; }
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
    void startOpen(const std::string& address);
    OpenResult openOnWorker(const std::string& address, Open& open);
    void finish(const std::shared_ptr<Open>& open, const OpenResult& result);
    void giveUpOpening();
    void joinAll();
    // Plays the current stream at startAt, or now if that has passed; a later call, or a pause,
    // counts instead.
    void playAt(Clock::time_point startAt);

    AudioOutput output_;
    StreamHandle currentStream_ = 0;
    std::function<void(const OpenResult&)> openListener_;
    BeforeOpen beforeOpen_;                   // set before the first open; read by the workers
    std::shared_ptr<Open> opening_;           // the open whose result counts, if any
    std::list<std::shared_ptr<Open>> opens_;  // every worker not yet joined
    // The last request's: where and when it starts, and whether it waits for that, opened once.
    std::string address_;
    Clock::time_point startAt_;
    bool waiting_ = false;
    bool stoppedOnItsWay_ = false;  // paused before it opened or while it waited for its start
    double speed_ = 1.0;
    unsigned startsAsked_ = 0;  // counts the starts asked of playAt(), and what cancels them
    bool startWaits_ = false;   // the last one waits for its time
    QObject receiver_;          // the caller's thread, for the workers' results
    QTimer startTimer_;         // ends the wait for a forecast's start
};

}  // namespace playback
