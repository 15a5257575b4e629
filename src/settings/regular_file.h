// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// Files read only when they are regular files, opened without blocking: a FIFO, a device or a
// socket in a file's place (or swapped in after the check) can neither hold the reader nor have
// an effect of its own. The rule for every file that the programs read.
namespace settings {

// The file opened for reading, or -1 with errno: EISDIR for a folder, EINVAL for anything else
// that is no regular file (a FIFO, a device, a socket), else the system's reason. Close it.
int openRegularFile(const std::string& path);

// The whole of the regular file at path, at most maxBytes of it; false with errno as
// openRegularFile() sets it, EFBIG when the file holds more than maxBytes.
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& content);

}  // namespace settings
