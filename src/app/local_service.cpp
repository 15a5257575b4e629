// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/local_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/log.h"
#include "brisolt_version.h"
#include "catalogue/error_text.h"
#include "settings/user_folder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "brisolt-forecasts";
constexpr const char* kSocketUnit = "brisolt-forecasts.socket";
constexpr const char* kNotStarted = "Служба прогнозов не запущена: ";
constexpr const char* kLate = "программа brisolt-forecasts не ответила вовремя";
// What the service writes first on standard error when it can't start.
constexpr std::string_view kOwnMessage = "brisolt-forecasts: ";
constexpr std::chrono::milliseconds kPoll{25};

// One start at a time: two requests in a row must not start two services, the second of which
// would only find the port taken.
std::timed_mutex starting;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// True when a connection to the port on 127.0.0.1 is accepted now.
bool answers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected = poll(&wait, 1, 200) == 1 &&
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return connected;
}

// The service's socket unit where a systemd user manager runs: systemd starts the service on the
// first connection, and nothing else may listen on its port.
bool systemdSocketInstalled() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (runtime == nullptr || runtime[0] != '/' ||
        !std::filesystem::exists(std::filesystem::path(runtime) / "systemd" / "private", ignored)) {
        return false;
    }
    const std::filesystem::path folders[] = {
        settings::userFolder("XDG_CONFIG_HOME", ".config") / "systemd" / "user",
        "/etc/systemd/user", "/usr/local/lib/systemd/user", "/usr/lib/systemd/user",
        "/lib/systemd/user"};
    for (const auto& folder : folders) {
        if (std::filesystem::exists(folder / kSocketUnit, ignored)) {
            return true;
        }
    }
    return false;
}

// The service's log, appended to; -1 when it can't be opened (then its output goes nowhere).
int openLog(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        qCInfo(lcApp) << "the forecast service's log" << file.c_str()
                      << "can't be written:" << std::strerror(errno);
    }
    return fd;
}

// Starts the program in a session of its own, its parent init, so that it outlives this program
// and no one waits for it: a double fork, and only calls that are safe after fork() in between.
// False, with errno, when the first fork fails.
bool startDetached(const std::string& program, int log) {
    const std::string idle = std::to_string(brisolt::kForecastIdleSeconds);
    std::vector<char*> arguments{const_cast<char*>(program.c_str()),
                                 const_cast<char*>("--idle-exit"), const_cast<char*>(idle.c_str()),
                                 nullptr};
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int output = log >= 0 ? log : nothing;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() != 0) {
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGCHLD}) {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigaction(signal, &standard, nullptr);
        }
        dup2(nothing, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // Nothing else of this program's (its X connection, the sound server's socket) stays
        // open in the service.
        close_range(3, ~0U, 0);
        execve(program.c_str(), arguments.data(), environ);
        constexpr char kFailed[] = "brisolt-forecasts: программа не запускается\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
        _exit(127);
    }
    const int reason = errno;
    if (nothing >= 0) {
        close(nothing);
    }
    if (child < 0) {
        errno = reason;
        return false;
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// A line that the service wrote on its log since offset to say it can't start, without its
// program's name.
std::optional<std::string> ownMessage(const std::filesystem::path& file, std::streamoff offset) {
    std::ifstream log(file, std::ios::binary);
    log.seekg(offset);
    std::string line;
    while (std::getline(log, line)) {
        if (line.starts_with(kOwnMessage)) {
            return line.substr(kOwnMessage.size());
        }
    }
    return std::nullopt;
}

std::streamoff sizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::streamoff>(size);
}

std::string startAndWait(const std::string& programFolder, Clock::time_point deadline,
                         const std::atomic<bool>& giveUp) {
    const int port = brisolt::kForecastPort;
    if (systemdSocketInstalled()) {
        qCInfo(lcApp) << "nothing answers on the forecast port, and systemd's socket is installed";
        return std::string(kNotStarted) +
               "её сокет systemd не принимает соединения; запустите его командой systemctl --user "
               "start brisolt-forecasts.socket";
    }
    const std::string program = programFolder + '/' + kProgram;
    if (access(program.c_str(), X_OK) != 0) {
        qCInfo(lcApp) << "no forecast service to start:" << program.c_str() << std::strerror(errno);
        return std::string(kNotStarted) + "программа " + kProgram + " не найдена в папке «" +
               programFolder + "»; переустановите пакет brisolt";
    }
    const std::filesystem::path logFile =
        settings::userFolder("XDG_STATE_HOME", ".local/state") / "brisolt" / "forecasts.log";
    const int log = openLog(logFile);
    const std::streamoff logStart = sizeOf(logFile);
    const bool logged = log >= 0;
    const bool started = startDetached(program, log);
    const int reason = errno;
    if (logged) {
        close(log);
    }
    if (!started) {
        qCInfo(lcApp) << "the forecast service was not started:" << std::strerror(reason);
        return std::string(kNotStarted) + "не удалось запустить " + program + ": " +
               catalogue::errorText(reason).toStdString();
    }
    qCInfo(lcApp) << "the forecast service started:" << program.c_str() << "its log"
                  << logFile.c_str();
    while (!giveUp) {
        if (answers(port)) {
            return {};
        }
        if (logged) {
            if (const auto message = ownMessage(logFile, logStart)) {
                qCInfo(lcApp) << "the forecast service did not start:" << message->c_str();
                return kNotStarted + *message;
            }
        }
        if (Clock::now() >= deadline) {
            qCInfo(lcApp) << "the forecast service does not answer in time";
            return std::string(kNotStarted) + kLate +
                   (logged ? "; её журнал — " + logFile.string() : std::string());
        }
        std::this_thread::sleep_for(kPoll);
    }
    return {};
}

}  // namespace

bool isLocalServiceAddress(const std::string& address) {
    std::string_view rest(address);
    if (!startsWithNoCase(rest, "http://")) {
        return false;
    }
    rest.remove_prefix(std::strlen("http://"));
    bool local = false;
    for (const std::string_view host : {"127.0.0.1:", "localhost:"}) {
        if (startsWithNoCase(rest, host)) {
            rest.remove_prefix(host.size());
            local = true;
            break;
        }
    }
    const std::string port = std::to_string(brisolt::kForecastPort);
    return local && rest.starts_with(port) &&
           (rest.size() == port.size() || rest[port.size()] == '/');
}

std::string startLocalService(const std::string& programFolder, Clock::time_point deadline,
                              const std::atomic<bool>& giveUp) {
    if (answers(brisolt::kForecastPort)) {
        return {};
    }
    const std::unique_lock lock(starting, deadline);
    if (!lock.owns_lock()) {
        return std::string(kNotStarted) + kLate;
    }
    // Another request may have started it meanwhile.
    if (answers(brisolt::kForecastPort)) {
        return {};
    }
    return startAndWait(programFolder, deadline, giveUp);
}
