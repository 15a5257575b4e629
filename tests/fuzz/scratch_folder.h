// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files that a fuzz target writes for the code under test: a folder of its own, on a memory file
// system where there is one, removed when the process ends.
namespace fuzz {

// Made on first use; the process stops when no folder can be made.
const std::string& scratchFolder();

// Replaces the folder's contents with nothing.
void emptyFolder(const std::string& folder);

bool writeFile(const std::string& path, std::string_view bytes);
std::optional<std::string> readFile(const std::string& path);

// Names in the folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

}  // namespace fuzz
