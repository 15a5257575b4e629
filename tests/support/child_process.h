// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

// Runs body in a forked child of this process, for what must not touch the test's own process
// (a limit on file sizes, a mount namespace, another user, a crash) and gives the child's exit
// code: body's result, or 128 + the signal that ended the child; -1 when no child could be
// made. A child still running after bound is ended by SIGALRM, so a hang fails the test.
int exitCodeInChild(const std::function<int()>& body,
                    std::chrono::seconds bound = std::chrono::seconds(60));
