// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "voice/speech.h"
#include "voice/voices.h"

// Speech engines in processes of their own: espeak-ng keeps one engine per process, so a process
// each lets as many texts be spoken at once as there are cores. Each process speaks and encodes
// on its one thread and writes the MP3 to a socket; the caller's thread reads it, so that a slow
// listener holds up no engine.
namespace voice {

class SpeechEngines final {
  public:
    using Clock = std::chrono::steady_clock;

    // command: the program and its arguments that start an engine process, which answers on its
    // file descriptor 3 (serveSpeech()). At most `most` of them run at once; each is started when
    // a text finds no idle one.
    SpeechEngines(std::vector<std::string> command, unsigned most);
    // Ends every engine process and waits for it.
    ~SpeechEngines();
    SpeechEngines(const SpeechEngines&) = delete;
    SpeechEngines& operator=(const SpeechEngines&) = delete;

    // Starts engines until count of them run, so that the first texts find them ready.
    void prepare(unsigned count);

    // As Voices::speak(), on an engine process; waits while all of them are busy. Safe to call
    // from several threads. A voice whose engine breaks off before it says anything, in a fresh
    // process too (its data crash it), is replaced as Voices::speak() replaces one that can't
    // speak: espeak-ng says so, then reads the text.
    Spoken speak(const std::string& id, const std::string& text, const Mp3Sink& sink,
                 std::string* exactStart = nullptr);

    // Ends the engines idle for at least this long, but for the `keep` most recently used.
    void endIdle(Clock::duration idle, unsigned keep);
    // The engine processes running now, busy or idle.
    unsigned running() const;

    // The cores this process may run on.
    static unsigned coreCount();

  private:
    struct Engine {
        pid_t pid = -1;
        int socket = -1;
        Clock::time_point idleSince;
        bool fresh = true;  // started for this text: it has spoken none yet
    };

    // On one engine; brokeOff tells that engines break off on this text before saying anything.
    Spoken speakOnce(const std::string& id, const std::string& text, const Mp3Sink& sink,
                     std::string* exactStart, bool& brokeOff);
    // An idle engine, a new one, or one that another text gave back; false when none can start.
    bool take(Engine& engine);
    void giveBack(const Engine& engine);
    // Kills it and waits for it: for one whose speech broke off midway.
    void end(const Engine& engine);
    bool start(Engine& engine);

    const std::vector<std::string> command_;
    const unsigned most_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Engine> idle_;  // the most recently used last
    unsigned running_ = 0;
};

// An engine process's work: each text that comes on the socket fd, spoken in the voice it names
// among voices, its MP3 back on it, until the other side closes it. Returns the process's exit
// status.
int serveSpeech(int fd, const Voices& voices);

}  // namespace voice
