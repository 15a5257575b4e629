// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/speech_engines.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <thread>

extern char** environ;

namespace voice {

namespace {

// What goes over an engine's socket. A text: the sizes of its voice's name and of the text, then
// their bytes. The answer: messages, each a Head and then size bytes: pieces of MP3, the exact
// start (speech.h), why another voice spoke (voices.h), and the end.
enum class Kind : std::uint32_t { Mp3 = 1, ExactStart = 2, Fallback = 3, Spoken = 4, Failed = 5 };
struct Head {
    Kind kind;
    std::uint32_t size;
};
constexpr std::uint32_t kLongestText = std::uint32_t{1} << 20;
constexpr std::uint32_t kLongestVoiceName = 256;
// An engine that sends nothing for this long is taken for hung: each tenth of a second of speech
// is sent within milliseconds.
constexpr int kSilentEngineSeconds = 30;
// The engine's MP3 goes out in pieces of at least this size, doubling up to the largest: the
// first as soon as a player can tell the stream's type from it (GStreamer looks for five frames
// in a row, 1 KB here), the later ones fewer, as the player is far ahead by then.
constexpr std::size_t kFirstPiece = 1536;
constexpr std::size_t kLargestPiece = 16384;
// The priority of a text's speech after its first piece: a tenth of a core's share against a
// program of the usual priority is still many times what speaking ahead of a player needs.
constexpr int kRestNice = 10;

// Exactly size bytes; false at the end, on an error or a time-out.
bool receive(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = recv(fd, at, size, MSG_WAITALL);
        if (got > 0) {
            at += got;
            size -= static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// All the parts, in order; false when the other side is gone.
bool sendAll(int fd, iovec* parts, int count) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    while (message.msg_iovlen > 0) {
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        auto left = static_cast<std::size_t>(sent);
        while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
            left -= message.msg_iov->iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + left;
            message.msg_iov->iov_len -= left;
        }
    }
    return true;
}

bool sendMessage(int fd, Kind kind, const void* data, std::size_t size) {
    Head head{kind, static_cast<std::uint32_t>(size)};
    iovec parts[2] = {{&head, sizeof head}, {const_cast<void*>(data), size}};
    return sendAll(fd, parts, size > 0 ? 2 : 1);
}

// The engine's MP3, gathered into pieces of a growing size.
class Batch final {
  public:
    explicit Batch(int fd) : fd_(fd) {}

    bool add(const unsigned char* data, std::size_t size) {
        bytes_.append(reinterpret_cast<const char*>(data), size);
        return bytes_.size() < least_ || flush();
    }

    bool flush() {
        if (bytes_.empty()) {
            return true;
        }
        const bool sent = sendMessage(fd_, Kind::Mp3, bytes_.data(), bytes_.size());
        bytes_.clear();
        ++pieces_;
        least_ = std::min(least_ * 2, kLargestPiece);
        return sent;
    }

    std::size_t pieces() const { return pieces_; }

  private:
    int fd_;
    std::string bytes_;
    std::size_t least_ = kFirstPiece;
    std::size_t pieces_ = 0;
};

}  // namespace

SpeechEngines::SpeechEngines(std::vector<std::string> command, unsigned most)
    : command_(std::move(command)), most_(std::max(most, 1U)) {}

SpeechEngines::~SpeechEngines() {
    std::vector<Engine> idle;
    {
        const std::lock_guard lock(mutex_);
        idle.swap(idle_);
    }
    for (const Engine& engine : idle) {
        end(engine);
    }
}

unsigned SpeechEngines::coreCount() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

unsigned SpeechEngines::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

bool SpeechEngines::start(Engine& engine) {
    int ends[2];
    if (command_.empty() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    // The child's end becomes its descriptor 3; dup2 onto itself would leave it closing on exec.
    if (ends[1] == 3) {
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, 4);
        close(ends[1]);
        ends[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    // The service takes its stop signals on one thread and ignores SIGPIPE: an engine is ended
    // by them as any program is.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&stops, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    argv.reserve(command_.size() + 1);
    for (const std::string& part : command_) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ends[1] < 0 ? EBADF
                    : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (ends[1] >= 0) {
        close(ends[1]);
    }
    if (spawned != 0) {
        close(ends[0]);
        return false;
    }
    const timeval silent{kSilentEngineSeconds, 0};
    setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &silent, sizeof silent);
    engine.pid = pid;
    engine.socket = ends[0];
    return true;
}

void SpeechEngines::prepare(unsigned count) {
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (running_ >= std::min(count, most_)) {
                return;
            }
            ++running_;
        }
        Engine engine;
        if (!start(engine)) {
            const std::lock_guard lock(mutex_);
            --running_;
            return;
        }
        giveBack(engine);
    }
}

bool SpeechEngines::take(Engine& engine) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !idle_.empty() || running_ < most_; });
    if (!idle_.empty()) {
        engine = idle_.back();
        idle_.pop_back();
        return true;
    }
    ++running_;
    lock.unlock();
    if (start(engine)) {
        return true;
    }
    lock.lock();
    --running_;
    changed_.notify_one();
    return false;
}

void SpeechEngines::giveBack(const Engine& engine) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(engine);
    idle_.back().idleSince = Clock::now();
    idle_.back().fresh = false;
    changed_.notify_one();
}

void SpeechEngines::end(const Engine& engine) {
    kill(engine.pid, SIGKILL);
    close(engine.socket);
    while (waitpid(engine.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    const std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_one();
}

void SpeechEngines::endIdle(Clock::duration idle, unsigned keep) {
    std::vector<Engine> ending;
    {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        while (idle_.size() > keep && now - idle_.front().idleSince >= idle) {
            ending.push_back(idle_.front());
            idle_.erase(idle_.begin());
        }
    }
    for (const Engine& engine : ending) {
        end(engine);
    }
}

Spoken SpeechEngines::speak(const std::string& id, const std::string& text, const Mp3Sink& sink,
                            std::string* exactStart) {
    bool brokeOff = false;
    Spoken spoken = speakOnce(id, text, sink, exactStart, brokeOff);
    if (!brokeOff || id == kEspeakVoice) {
        return spoken;
    }
    Spoken instead =
        speakOnce(kEspeakVoice, unavailableVoiceText(id, text), sink, exactStart, brokeOff);
    instead.fallback = "its engine process broke off before it said anything";
    return instead;
}

Spoken SpeechEngines::speakOnce(const std::string& id, const std::string& text, const Mp3Sink& sink,
                                std::string* exactStart, bool& brokeOff) {
    brokeOff = false;
    Spoken spoken;
    if (!sink || text.size() > kLongestText || id.size() > kLongestVoiceName) {
        return spoken;
    }
    // An engine that breaks off before it sends anything (it ended, or was killed while idle) is
    // replaced, until a fresh one does the same: the text itself is what fails then.
    for (;;) {
        Engine engine;
        if (!take(engine)) {
            return spoken;
        }
        const std::uint32_t sizes[2] = {static_cast<std::uint32_t>(id.size()),
                                        static_cast<std::uint32_t>(text.size())};
        iovec request[3] = {{const_cast<std::uint32_t*>(sizes), sizeof sizes},
                            {const_cast<char*>(id.data()), id.size()},
                            {const_cast<char*>(text.data()), text.size()}};
        bool delivered = false;
        bool stopped = false;
        std::string bytes;
        std::string exact;
        Head head{};
        bool talking = sendAll(engine.socket, request, 3);
        while (talking && receive(engine.socket, &head, sizeof head) && head.size <= kLongestText) {
            bytes.resize(head.size);
            if (!receive(engine.socket, bytes.data(), bytes.size())) {
                break;
            }
            if (head.kind == Kind::Spoken || head.kind == Kind::Failed) {
                giveBack(engine);
                spoken.whole = head.kind == Kind::Spoken;
                if (spoken.whole && exactStart != nullptr) {
                    *exactStart = exact;
                }
                return spoken;
            }
            if (head.kind == Kind::ExactStart) {
                exact = bytes;
            } else if (head.kind == Kind::Fallback) {
                spoken.fallback = bytes;
            } else if (head.kind == Kind::Mp3) {
                delivered = true;
                try {
                    stopped =
                        !sink(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
                } catch (const std::exception&) {
                    stopped = true;
                }
                talking = !stopped;
            }
        }
        // The speech broke off midway, or its listener stopped it: the engine's state is not
        // known, so it goes.
        end(engine);
        if (delivered || stopped) {
            return spoken;
        }
        if (engine.fresh) {
            brokeOff = true;
            return spoken;
        }
    }
}

int serveSpeech(int fd, const Voices& voices) {
    // Whatever else the service had open (a client's connection) is not the engine's to keep.
    close_range(static_cast<unsigned>(fd) + 1, UINT_MAX, 0);
    // Ready before the first text, which then costs what every later one does.
    prepareSpeech();
    for (;;) {
        std::uint32_t sizes[2] = {0, 0};
        if (!receive(fd, sizes, sizeof sizes)) {
            return 0;  // the service closed its end
        }
        if (sizes[0] > kLongestVoiceName || sizes[1] > kLongestText) {
            return 1;
        }
        std::string id(sizes[0], '\0');
        std::string text(sizes[1], '\0');
        if (!receive(fd, id.data(), id.size()) || !receive(fd, text.data(), text.size())) {
            return 1;
        }
        // On a thread of its own, whose priority drops once the first piece is out: the listener
        // waits for that one, while the rest is far ahead of the player. So the first piece of
        // another text, and the service's own work, come before the rest of this one when every
        // core is busy. The next text's thread starts at the process's priority again.
        Batch batch(fd);
        std::string exact;
        Spoken spoken;
        std::thread speaking([&] {
            bool first = true;
            spoken = voices.speak(
                id, text,
                [&](const unsigned char* data, std::size_t bytes) {
                    const std::size_t before = batch.pieces();
                    const bool sent = batch.add(data, bytes);
                    if (first && batch.pieces() > before) {
                        first = false;
                        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRestNice);
                    }
                    return sent;
                },
                &exact);
        });
        speaking.join();
        if (!batch.flush() ||
            (!spoken.fallback.empty() &&
             !sendMessage(fd, Kind::Fallback, spoken.fallback.data(), spoken.fallback.size())) ||
            (spoken.whole && !exact.empty() &&
             !sendMessage(fd, Kind::ExactStart, exact.data(), exact.size())) ||
            !sendMessage(fd, spoken.whole ? Kind::Spoken : Kind::Failed, nullptr, 0)) {
            return 1;
        }
    }
}

}  // namespace voice
