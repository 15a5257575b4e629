// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Forks, runs body in the child and waits for it, repeating waitpid when a signal interrupts it.
int exitCodeInChild(const std::function<int()>& body, std::chrono::seconds bound) {
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(static_cast<unsigned>(bound.count()));
        // _exit skips the parent's exit handlers; only the low 8 bits survive, so 256 would read
        // as 0.
        _exit(body());
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
