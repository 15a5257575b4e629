// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace playback {

// 0 stands for no stream; every call given 0 does nothing.
using StreamHandle = std::uint32_t;

enum class StreamStatus {
    None,     // no such stream
    Playing,  // started and not at its end
    Paused,   // opened or paused, not at its end
    Ended,    // played to its end, or broke off
};

// Why a stream did not open.
enum class OpenFailure {
    None,           // it opened
    NoOutput,       // no sound output is open
    NotWebAddress,  // not an http or https address
    TimedOut,       // no audio within the open time-out
    NotFound,       // the server has no such file
    NoConnection,   // the server could not be reached, or refused the secure connection
    NoAudio,        // the answer is no sound
    GaveUp,         // the caller gave the open up
    Other,          // anything else that GStreamer reported
};

// Our audio layer: the default output device and streams opened from URLs. Calls come from one
// thread, except openUrl(), which may run on workers beside them; fetching, decoding and output
// run on threads of their own.
class AudioOutput final {
  public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts looking for the desktop's output on a worker thread, so that a later openDevice()
    // only collects the answer; the caller goes on meanwhile.
    void prepareDevice();
    // Opens the desktop's default output; false when no real sink answers.
    bool openDevice();
    // Loads, on a worker thread, what the first stream would otherwise load while the user waits
    // (GStreamer's plugins for a web stream of MP3, their element types), so that the first
    // openUrl() costs what every later one does. Call it once the device is open.
    void prepare();
    // Stops all sound and frees every stream; harmless when the device never opened.
    void releaseDevice();

    // Returns once the stream is connected and its first audio is decoded, so that play()
    // sounds at once, or once it has failed (0). Never waits longer than timeout, by default
    // openTimeout(). With failure, tells why it failed (None when it opened); once giveUp turns
    // true, the open ends within a few milliseconds as failed (GaveUp). The stream plays at rate
    // times its own speed, its pitch kept. With playAtOnce, it sounds as soon as it is open,
    // without waiting for play(), if *playAtOnce is still true and giveUp is not by then. Safe on
    // any thread while the device is open.
    StreamHandle openUrl(const std::string& url, OpenFailure* failure = nullptr,
                         const std::atomic<bool>* giveUp = nullptr,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                         double rate = 1.0, const std::atomic<bool>* playAtOnce = nullptr);
    // Starts a new stream from its start, or a paused one where it stopped.
    void play(StreamHandle stream);
    // Silences at once and keeps the position.
    void pause(StreamHandle stream);

    // A stream's sound is kept as it comes, whatever the server: it can be played again from any
    // place, at any rate, also after its end or once its server has closed the connection.
    // Where the stream is, from its start.
    std::chrono::milliseconds position(StreamHandle stream) const;
    // How much of the stream has come so far, and whether that is all of it.
    struct Received {
        std::chrono::milliseconds length{0};
        bool whole = false;
    };
    Received received(StreamHandle stream) const;
    // Goes to position, at most to the end of what has come; a stream that plays sounds from
    // there at once, one at its end plays on from there.
    void seek(StreamHandle stream, std::chrono::milliseconds position);
    // From where it is on, at rate times its own speed, its pitch kept.
    void setRate(StreamHandle stream, double rate);
    // Silences at once, ends the download and releases the stream.
    void free(StreamHandle stream);

    std::chrono::milliseconds openTimeout() const;
    void setOpenTimeout(std::chrono::milliseconds timeout);

    StreamStatus status(StreamHandle stream) const;
    // Told when a stream opened from now on comes to its end by itself or breaks off. It is
    // called on one of GStreamer's threads, so it may only hand the news to the caller's thread.
    void setEndListener(std::function<void(StreamHandle)> listener);

    // For tests: how many streams exist, and whether one is sounding now.
    int streamCount() const;
    bool isPlaying(StreamHandle stream) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace playback
