// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// The speech of a render on every core it may use. espeak-ng keeps one engine per process, so
// voice::speakMp3() speaks one text at a time in a process: each worker is a process of this
// program, forked when the voicing starts, that speaks the texts it is sent and sends their MP3
// back. Where the voice layer speaks several texts at once in one process, voice() can call it
// directly and the workers go.
namespace service {

class RenderVoicing final {
  public:
    // Starts workers processes. Forks: make it before this process starts a thread of its own.
    explicit RenderVoicing(unsigned workers);
    ~RenderVoicing();
    Q_DISABLE_COPY_MOVE(RenderVoicing)

    // The workers that run (fewer than asked when a fork failed or a worker has died).
    unsigned workers() const;

    // Speaks text into mp3, whole; false when it could not be made. Thread-safe: up to
    // workers() calls at once speak side by side, more wait for a worker.
    bool voice(const std::string& text, std::string& mp3);

  private:
    struct Worker {
        pid_t pid = -1;
        int socket = -1;  // this side of the worker's socket pair
        bool busy = false;
    };

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Worker> workers_;
};

}  // namespace service
