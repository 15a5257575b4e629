// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/user_folder.h"

#include <cstdlib>

namespace settings {

std::filesystem::path userFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A relative or empty value is passed over like an unset one.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // An unset or empty HOME still gives an absolute path: ".config" becomes "/.config".
    return std::filesystem::path(home != nullptr && home[0] != '\0' ? home : "/") / fallback;
}

}  // namespace settings
