// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>

// A full or nearly full disk for a test, made where only one process sees it.

// Mounts a tmpfs of size ("64k", "96m") over folder in a mount namespace of this process's own.
// Only for a forked child: the namespace is the whole process's. False when this machine allows
// none (no privilege for it), so the caller can skip.
bool mountPrivateTmpfs(const std::string& folder, const char* size);

// A file that takes every free block of its file system, then gives them back a little at a time.
class FileSystemFiller final {
  public:
    // Creates folder/filler and writes until the file system is full.
    explicit FileSystemFiller(const std::string& folder);
    ~FileSystemFiller();
    FileSystemFiller(const FileSystemFiller&) = delete;
    FileSystemFiller& operator=(const FileSystemFiller&) = delete;

    // What it holds now.
    off_t size() const { return size_; }
    // Frees bytes (or what is left of them); false when the file can't be shortened.
    bool giveBack(off_t bytes);

  private:
    int fd_ = -1;
    off_t size_ = 0;
};
