// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/render_voicing.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "service/log.h"
#include "voice/engine_text.h"
#include "voice/speech.h"

namespace service {
namespace {

// A text of a forecast is a few hundred bytes, its MP3 a few hundred kilobytes; anything beyond
// these is no message of ours.
constexpr std::uint32_t kLongestText = 1024 * 1024;
constexpr std::uint32_t kLargestMp3 = 64 * 1024 * 1024;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// A message: its length in four bytes, then its bytes.
bool sendMessage(int fd, const std::string& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return writeAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
           writeAll(fd, bytes.data(), bytes.size());
}

bool receiveMessage(int fd, std::string& bytes, std::uint32_t largest) {
    std::uint32_t size = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&size), sizeof size) || size > largest) {
        return false;
    }
    bytes.resize(size);
    return readAll(fd, bytes.data(), size);
}

// The worker's life: a text in, its MP3 out (empty when it could not be spoken), until the
// render closes its end or ends.
[[noreturn]] void work(int fd, pid_t render) {
    // Ends with the render, also when the render ended before this line.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != render) {
        _exit(0);
    }
    std::string text;
    std::string mp3;
    while (receiveMessage(fd, text, kLongestText)) {
        mp3.clear();
        // Written for espeak-ng as the live service writes it (engine_text.h).
        std::string exactStart;
        const bool spoken = voice::speakMp3(
            voice::engineText(voice::Engine::Espeak, text),
            [&](const unsigned char* data, std::size_t size) {
                mp3.append(reinterpret_cast<const char*>(data), size);
                return mp3.size() <= kLargestMp3;
            },
            &exactStart);
        if (!spoken || exactStart.size() > mp3.size()) {
            mp3.clear();
        } else {
            mp3.replace(0, exactStart.size(), exactStart);  // the file whole: its true length
        }
        if (!sendMessage(fd, mp3)) {
            break;
        }
    }
    _exit(0);
}

}  // namespace

RenderVoicing::RenderVoicing(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) {
        std::array<int, 2> pair{};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
            qCWarning(lcService, "no worker for the speech: %s", std::strerror(errno));
            break;
        }
        const pid_t render = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // The child keeps only its own end: the render's ends of the workers before it
            // would keep those workers from seeing the render end.
            for (const Worker& other : workers_) {
                close(other.socket);
            }
            close(pair[0]);
            work(pair[1], render);
        }
        close(pair[1]);
        if (pid < 0) {
            qCWarning(lcService, "no worker for the speech: %s", std::strerror(errno));
            close(pair[0]);
            break;
        }
        workers_.push_back({pid, pair[0], false});
    }
}

RenderVoicing::~RenderVoicing() {
    for (const Worker& worker : workers_) {
        if (worker.socket >= 0) {
            close(worker.socket);  // the worker reads the end and exits
        } else {
            kill(worker.pid, SIGKILL);  // one that broke off may not be reading
        }
    }
    for (const Worker& worker : workers_) {
        waitpid(worker.pid, nullptr, 0);
    }
}

unsigned RenderVoicing::workers() const {
    const std::lock_guard lock(mutex_);
    return static_cast<unsigned>(
        std::ranges::count_if(workers_, [](const Worker& worker) { return worker.socket >= 0; }));
}

bool RenderVoicing::voice(const std::string& text, std::string& mp3) {
    std::size_t chosen = 0;
    {
        std::unique_lock lock(mutex_);
        const auto free = [&] {
            return std::ranges::find_if(
                workers_, [](const Worker& worker) { return worker.socket >= 0 && !worker.busy; });
        };
        const auto alive = [&] {
            return std::ranges::any_of(workers_,
                                       [](const Worker& worker) { return worker.socket >= 0; });
        };
        freed_.wait(lock, [&] { return free() != workers_.end() || !alive(); });
        const auto found = free();
        if (found == workers_.end()) {
            return false;
        }
        found->busy = true;
        chosen = static_cast<std::size_t>(found - workers_.begin());
    }
    const int fd = workers_[chosen].socket;
    const bool answered = sendMessage(fd, text) && receiveMessage(fd, mp3, kLargestMp3);
    {
        const std::lock_guard lock(mutex_);
        Worker& worker = workers_[chosen];
        worker.busy = false;
        if (!answered) {
            // A worker that broke off is gone: the others speak on.
            qCWarning(lcService, "the speech worker %d has stopped", static_cast<int>(worker.pid));
            close(worker.socket);
            worker.socket = -1;
        }
    }
    freed_.notify_all();
    return answered && !mp3.empty();
}

}  // namespace service
