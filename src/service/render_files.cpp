// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/render_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace service {
namespace {

// Compares a file with a text byte for byte, clears temporary files out of a folder, and holds a
// lock on that folder. The open descriptor is the lock's whole state: the constructor opens and
// locks it, the destructor closes it, and the lock file stays behind. Clearing doesn't check the
// lock itself, so the caller must hold it first.
struct DirCloser final {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

}  // namespace

bool fileHolds(const std::string& path, std::string_view text) {
    // O_NONBLOCK keeps the open from waiting when path is a FIFO without a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<char, 16384> buffer{};
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            same = false;
        }
        if (got <= 0) {
            break;
        }
        const auto size = static_cast<std::size_t>(got);
        // The length test comes first: 12 bytes read against a text of 10 end here.
        if (at + size > text.size() ||
            text.substr(at, size) != std::string_view(buffer.data(), size)) {
            same = false;
            break;
        }
        at += size;
    }
    close(fd);
    // A file holding just the beginning of text passes each block, so the total must match too: 5
    // bytes of 10 give false.
    return same && at == text.size();
}

void removeLeftovers(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        // The lock file starts with a dot as well, but has no ".new-" in its name and so stays.
        if (name.starts_with('.') && name.find(".new-") != std::string_view::npos) {
            unlinkat(dirfd(dir.get()), entry->d_name, 0);
        }
    }
}

OutputLock::OutputLock(const std::string& folder) {
    const std::string path = folder + "/.render-lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may change errno.
        error_ = errno;
        close(fd_);
        fd_ = -1;
    } else if (fd_ < 0) {
        error_ = errno;
    }
}

OutputLock::~OutputLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace service
