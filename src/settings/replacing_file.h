// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace settings {

// The new contents of a file, written under a temporary name in the file's own folder and put
// in its place only by commit(). Until then, and after any failure, the old file stays as it
// was; the temporary file goes when this object does, unless it was committed. Every failure
// leaves errno telling why, and errorString() saying it in words.
//
// The temporary file is ".NAME.new-XXXXXX" beside the file, locked (flock) for as long as it is
// being written. One left behind by a writer that was killed is removed by the next
// replacement of the same file: only names of that pattern, only plain files, and only those
// whose lock can be taken, so that another live writer's file is left alone.
class ReplacingFile final {
  public:
    // A symbolic link is followed to the file it names, also when that file does not exist yet
    // (then it is created, provided its folder exists); the link itself is never replaced. An
    // existing file that is not writable, or no plain file, can't be replaced. The new file
    // keeps the old one's owner and group: where this process may not give them (EPERM), the
    // file can't be replaced either. Check isOpen().
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool write(const char* data, std::size_t size);
    // Onto the disk, then over the old file, whose permission bits it takes.
    bool commit();
    // Onto the disk, then under the file's name only where no file bears it (moveToFreeName()):
    // false with EEXIST when one does, which is left as it is.
    bool commitNew();
    const std::string& errorString() const { return error_; }
    // The errno of the last failure; 0 for none.
    int errorNumber() const { return errorNumber_; }
    // The bytes that this process may still write on the file's file system; -1 when unknown.
    std::int64_t freeSpace() const;

  private:
    bool fail(const std::string& what);
    bool putInPlace(bool replace);
    bool createTemporary(uid_t owner, gid_t group, bool keepOwner);
    void discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    mode_t mode_ = 0;
    off_t written_ = 0;
    off_t started_ = 0;  // the disk has been asked to write everything before this
    std::string error_;
    int errorNumber_ = 0;
};

// Gives the file or folder from the name to, only where nothing bears that name yet: what someone
// else put there meanwhile is never replaced. False with errno, EEXIST when the name is taken.
bool moveToFreeName(const std::string& from, const std::string& to);

// Removes from folder the temporary files of every replacement there that a killed writer left,
// as a replacement does for its own file's.
void removeStaleTemporaries(const std::string& folder);

}  // namespace settings
