// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/log.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The self-pipe: the handler only writes the signal's number, the event loop reads it.
int pipeFds[2] = {-1, -1};
SessionEnd* current = nullptr;

extern "C" void onSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

// Qt's X11 plugin calls exit() when the connection to the display breaks; the window's state is
// still there to be stored.
void storeAtExit() {
    if (current != nullptr) {
        current->store("the program is ending without its display");
    }
}

}  // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    current = this;
    static const bool registered = [] {
        // Statics made before the handler is registered outlive it: the log's categories that
        // the store may write to.
        lcApp();
        lcSettings();
        return std::atexit(storeAtExit) == 0;
    }();
    if (!registered) {
        qCWarning(lcApp, "no store at exit: atexit failed");
    }
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp, "signals end the program at once: no pipe (%s)", std::strerror(errno));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SessionEnd::readSignals);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
}

SessionEnd::~SessionEnd() {
    for (const int number : kSignals) {
        std::signal(number, SIG_DFL);
    }
    current = nullptr;
    notifier_.reset();
    for (int& fd : pipeFds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void SessionEnd::setStore(std::function<void()> store) {
    store_ = std::move(store);
}

void SessionEnd::store(const char* why) {
    const std::function<void()> store = std::move(store_);
    store_ = nullptr;
    if (!store) {
        return;
    }
    try {
        store();
    } catch (const std::exception& error) {
        qCWarning(lcApp, "%s; the positions of the lists were not stored: %s", why, error.what());
    }
}

void SessionEnd::readSignals() {
    char bytes[16];
    int number = 0;
    for (ssize_t size = 0; (size = ::read(pipeFds[0], bytes, sizeof bytes)) > 0;) {
        number = static_cast<unsigned char>(bytes[size - 1]);
    }
    if (number == 0 || requested_) {
        return;
    }
    requested_ = true;
    // A second signal ends the program at once, should the end itself hang.
    for (const int each : kSignals) {
        std::signal(each, SIG_DFL);
    }
    qCInfo(lcApp, "ending on signal %d", number);
    store("ending on a signal");
    // Every event loop ends, a box's own included, without asking the windows to close.
    QCoreApplication::exit(0);
}
