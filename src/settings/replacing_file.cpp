#include "settings/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace settings {
namespace {

constexpr off_t kWriteBehind = off_t{8} * 1024 * 1024;

std::string resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;  // no such file yet
    }
    std::string result(real);
    std::free(real);
    return result;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode() {
    // Reading the mask through umask() would change it for a moment under every other thread.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    return 0644;
}

// Makes the rename itself survive a crash.
bool syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true;  // a folder we may write but not read can't be synced; the file is in place
    }
    // Some file systems can't sync a folder at all (EINVAL); that is no failure of ours.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    const int reason = errno;
    close(fd);
    errno = reason;
    return ok;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) : target_(resolved(path)) {
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            fail(target_ + " is no plain file");
            return;
        }
        // The rename would replace a read-only file in a writable folder: its own bits decide.
        if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            fail("can't write " + target_);
            return;
        }
        mode_ = old.st_mode & 07777;
    } else {
        mode_ = newFileMode();
    }
    temporary_ = folderOf(target_) + '.' + nameOf(target_) + ".XXXXXX";
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail("can't create a file beside " + target_);
    }
}

ReplacingFile::~ReplacingFile() {
    const int reason = errno;
    discard();
    errno = reason;
}

bool ReplacingFile::fail(const std::string& what) {
    const int reason = errno;
    error_ = what + ": " + std::strerror(reason);
    discard();
    errno = reason;
    return false;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
    }
}

bool ReplacingFile::write(const char* data, std::size_t size) {
    while (size > 0 && fd_ >= 0) {
        const ssize_t count = ::write(fd_, data, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = ENOSPC;
            }
            return fail("can't write " + temporary_);
        }
        data += count;
        size -= static_cast<std::size_t>(count);
        written_ += count;
    }
    // The disk starts on what has come while more arrives, so that the sync before the rename
    // has little left to do. A hint only: its failure changes nothing.
    if (fd_ >= 0 && written_ - started_ >= kWriteBehind) {
        sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
    return fd_ >= 0;
}

bool ReplacingFile::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) {
        return fail("can't store " + temporary_);
    }
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int reason = errno;
        error_ =
            "can't put " + temporary_ + " in place of " + target_ + ": " + std::strerror(reason);
        unlink(temporary_.c_str());
        errno = reason;
        return false;
    }
    if (!syncFolder(folderOf(target_))) {
        error_ = "can't sync the folder of " + target_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace settings
