// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

// The render's output folder: one render at a time in it, files compared before they are
// replaced, and what a render that was killed left half-written cleared away.
namespace service {

// Whether the file at path holds exactly text (false when it can't be read).
bool fileHolds(const std::string& path, std::string_view text);

// Removes the temporary files that catalogue::writeWhole() leaves in folder when its writer is
// killed (".NAME.new-…"); the render's lock keeps any other writer out meanwhile.
void removeLeftovers(const std::string& folder);

// Holds the folder's lock (".render-lock" in it) for its life; a second render into the same
// folder finds it held.
class OutputLock final {
  public:
    explicit OutputLock(const std::string& folder);
    ~OutputLock();
    Q_DISABLE_COPY_MOVE(OutputLock)

    bool isHeld() const { return fd_ >= 0; }
    // Why it is not: the system's error number, EWOULDBLOCK when another render holds it.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace service
