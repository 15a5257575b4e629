// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace settings {
namespace {

bool refuseUnlessRegular(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return false;
    }
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return true;
}

}  // namespace

int openRegularFile(const std::string& path) {
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || refuseUnlessRegular(info)) {
        return -1;
    }
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // And again once open, for what was swapped in after the first look.
    if (fd >= 0 && (fstat(fd, &info) != 0 || refuseUnlessRegular(info))) {
        const int reason = errno;
        close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& content) {
    content.clear();
    const int fd = openRegularFile(path);
    if (fd < 0) {
        return false;
    }
    std::array<char, std::size_t{64} * 1024> buffer{};
    bool ok = true;
    for (;;) {
        // One byte past the bound tells a file of exactly maxBytes from a larger one.
        const std::size_t left = maxBytes - content.size();
        const std::size_t wanted = left >= buffer.size() ? buffer.size() : left + 1;
        const ssize_t count = read(fd, buffer.data(), wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        content.append(buffer.data(), static_cast<std::size_t>(count));
        if (content.size() > maxBytes) {
            errno = EFBIG;
            ok = false;
            break;
        }
    }
    const int reason = errno;
    close(fd);
    if (!ok) {
        content.clear();
    }
    errno = reason;
    return ok;
}

}  // namespace settings
