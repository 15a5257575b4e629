// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

namespace settings {
namespace {

constexpr off_t kWriteBehind = off_t{8} * 1024 * 1024;
constexpr int kMaxLinks = 40;  // the kernel's own bound on the links of one path
constexpr std::string_view kTemporaryInfix = ".new-";
constexpr std::string_view kUniquePart = "XXXXXX";
// A fresh temporary file can be taken for a stale one before its lock is on; then it is gone and
// another name is tried.
constexpr int kCreateAttempts = 8;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryPrefix(const std::string& target) {
    return '.' + nameOf(target) + std::string(kTemporaryInfix);
}

// Where a chain of symbolic links ends: the file to replace, which need not exist yet.
bool followLinks(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        // Anything but a link ends the chain; a path we can't look at fails later, as a file.
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = current;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t size = readlink(current.c_str(), link.data(), link.size());
        if (size < 0) {
            return false;
        }
        if (size == 0 || static_cast<std::size_t>(size) >= link.size()) {
            errno = size == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(size));
        current = link.front() == '/' ? link : folderOf(current) + link;
    }
    errno = ELOOP;
    return false;
}

bool isUniquePart(std::string_view part) {
    return part.size() == kUniquePart.size() && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// ".NAME.new-XXXXXX" for the file of prefix ".NAME.new-", or for any file where prefix is empty.
bool isTemporaryName(std::string_view entry, std::string_view prefix) {
    if (entry.size() < kUniquePart.size()) {
        return false;
    }
    const std::string_view head = entry.substr(0, entry.size() - kUniquePart.size());
    const bool named = prefix.empty() ? head.size() > 1 + kTemporaryInfix.size() &&
                                            head.front() == '.' && head.ends_with(kTemporaryInfix)
                                      : head == prefix;
    return named && isUniquePart(entry.substr(head.size()));
}

// A temporary file of ours whose lock nobody holds was left by a writer that was killed. Best
// effort: whatever can't be removed now is tried again on the next replacement.
void removeStale(const std::string& folder, const std::string& prefix) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!isTemporaryName(entry->d_name, prefix)) {
            continue;
        }
        struct stat named {};
        if (fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode)) {
            continue;
        }
        const int fd =
            openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        if (fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(dirFd, entry->d_name, 0);
        }
        close(fd);
    }
    closedir(dir);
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

ReplacingFile::ReplacingFile(const std::string& path) {
    // A link, dangling or not, stays a link: what it names is replaced or created.
    if (!followLinks(path, target_)) {
        fail("can't follow the link " + path);
        return;
    }
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists) {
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
    removeStale(folderOf(target_), temporaryPrefix(target_));
    createTemporary(old.st_uid, old.st_gid, exists);
}

bool ReplacingFile::createTemporary(uid_t owner, gid_t group, bool keepOwner) {
    const std::string pattern =
        folderOf(target_) + temporaryPrefix(target_) + std::string(kUniquePart);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporary_ = pattern;
        fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            return fail("can't create a file beside " + target_);
        }
        // Held until the file has its final name. Where the file system has no locks, nobody
        // else can take one either, and so nobody removes the file as stale.
        int locked = flock(fd_, LOCK_EX);
        while (locked != 0 && errno == EINTR) {
            locked = flock(fd_, LOCK_EX);
        }
        struct stat status {};
        if (fstat(fd_, &status) != 0) {
            return fail("can't read the state of " + temporary_);
        }
        if (status.st_nlink == 0) {
            close(std::exchange(fd_, -1));  // removed as stale before our lock: its name is free
            continue;
        }
        // Root writing a user's file must leave it that user's. Whoever may not give the new
        // file the old one's owner or group (EPERM) can't replace it.
        const bool otherOwner = keepOwner && status.st_uid != owner;
        const bool otherGroup = keepOwner && status.st_gid != group;
        if ((otherOwner || otherGroup) &&
            fchown(fd_, otherOwner ? owner : static_cast<uid_t>(-1),
                   otherGroup ? group : static_cast<gid_t>(-1)) != 0) {
            return fail("can't give " + temporary_ + " the owner and group of " + target_);
        }
        return true;
    }
    errno = EEXIST;
    return fail("can't keep a file beside " + target_);
}

ReplacingFile::~ReplacingFile() {
    const int reason = errno;
    discard();
    errno = reason;
}

bool ReplacingFile::fail(const std::string& what) {
    const int reason = errno;
    error_ = what + ": " + std::strerror(reason);
    errorNumber_ = reason;
    discard();
    errno = reason;
    return false;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        unlink(temporary_.c_str());
        close(fd_);
        fd_ = -1;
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

std::int64_t ReplacingFile::freeSpace() const {
    struct statvfs space {};
    if (fd_ < 0 || fstatvfs(fd_, &space) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize);
}

bool ReplacingFile::commit() {
    return putInPlace(true);
}

bool ReplacingFile::commitNew() {
    return putInPlace(false);
}

bool ReplacingFile::putInPlace(bool replace) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) {
        return fail("can't store " + temporary_);
    }
    // Renamed while still open and locked, so that no other writer takes it for a stale file.
    const bool moved = replace ? rename(temporary_.c_str(), target_.c_str()) == 0
                               : moveToFreeName(temporary_, target_);
    if (!moved) {
        return fail("can't put " + temporary_ + " in place of " + target_);
    }
    close(std::exchange(fd_, -1));
    if (!syncFolder(folderOf(target_))) {
        errorNumber_ = errno;
        error_ = "can't sync the folder of " + target_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool moveToFreeName(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
    // A file system without that rename: a file gets its second name by a link, which fails
    // where one is. A folder can't be linked; a rename over a folder fails unless it is empty,
    // and an empty one holds nothing to lose.
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) {
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        if (lstat(to.c_str(), &info) == 0) {
            errno = EEXIST;
            return false;
        }
        return rename(from.c_str(), to.c_str()) == 0;
    }
    if (link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    unlink(from.c_str());
    return true;
}

void removeStaleTemporaries(const std::string& folder) {
    removeStale(folder, std::string());
}

}  // namespace settings
