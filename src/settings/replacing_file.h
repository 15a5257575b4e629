#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace settings {

// The new contents of a file, written under a temporary name in the file's own folder and put
// in its place only by commit(). Until then, and after any failure, the old file stays as it
// was; the temporary file goes when this object does, unless it was committed. Every failure
// leaves errno telling why, and errorString() saying it in words.
class ReplacingFile final {
  public:
    // A symbolic link is followed: the file it points to is replaced. An existing file that is
    // not writable, or no plain file, can't be replaced. Check isOpen().
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool write(const char* data, std::size_t size);
    // Onto the disk, then over the old file, whose permission bits it takes.
    bool commit();
    const std::string& errorString() const { return error_; }

  private:
    bool fail(const std::string& what);
    void discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    mode_t mode_ = 0;
    off_t written_ = 0;
    off_t started_ = 0;  // the disk has been asked to write everything before this
    std::string error_;
};

}  // namespace settings
