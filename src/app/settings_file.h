// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings file, relative to the program folder, which is the working directory: the
// selection and the update server's address live in it.
inline constexpr const char* kSettingsFile = "data/setings.ini";
