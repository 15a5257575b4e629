// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace settings {

// An XDG base folder of the user's: the variable (XDG_CONFIG_HOME, XDG_STATE_HOME...) when it holds
// an absolute path, as the XDG rules say, else fallback (".config", ".local/state"...) in the home
// folder.
std::filesystem::path userFolder(const char* variable, const char* fallback);

}  // namespace settings
