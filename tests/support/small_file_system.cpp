// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/small_file_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

bool mountPrivateTmpfs(const std::string& folder, const char* size) {
    const std::string options = std::string("size=") + size;
    // The order matters: first a namespace of its own, then every mount in it made private, so
    // that the tmpfs mounted last doesn't spread to the namespace the process came from. The first
    // failure stops the chain.
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

FileSystemFiller::FileSystemFiller(const std::string& folder)
    : fd_(open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)) {
    const std::string block(4096, 'f');
    while (fd_ >= 0 && ::write(fd_, block.data(), block.size()) > 0) {
        size_ += static_cast<off_t>(block.size());
    }
}

FileSystemFiller::~FileSystemFiller() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool FileSystemFiller::giveBack(off_t bytes) {
    // Never below zero: with 8192 bytes held, giving back 10000 leaves an empty file.
    size_ = std::max<off_t>(0, size_ - bytes);
    return ftruncate(fd_, size_) == 0;
}
