// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QString>
#include <functional>

// Root ignores permission bits, so a test of a read-only file or folder means nothing as root.
// These run a test, or one step of it, as an unprivileged user instead.

// The user they run as ("nobody"), also the owner to give a file that is another user's.
inline constexpr uid_t kUnprivilegedUser = 65534;

// True when this process is a re-run by runAsUnprivileged() (or was never root), so permissions
// apply as they are.
bool permissionsApply();

// Runs testFunction of this executable again, whole, as kUnprivilegedUser on Qt's offscreen
// platform and returns its exit code (0 when it passed); its output goes to this process's output.
int runAsUnprivileged(const QString& testFunction);

// For a step that meets what root prepared (a file of root's in that user's folder): runs body in
// a forked child that has become kUnprivilegedUser, when this process is root, and gives its exit
// code as exitCodeInChild() does; kNoPrivilegeDrop when the child could not become that user.
inline constexpr int kNoPrivilegeDrop = 125;
int exitCodeAsUnprivileged(const std::function<int()>& body);
