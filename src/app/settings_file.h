// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings file, its sections and keys: every reader, writer and message takes them from here.

// Relative to the program folder, which is the working directory. "setings" is the file's real
// name, not a typo to correct: it is part of the file format, and every user's saved place and
// update server live in the file under this name.
inline constexpr const char* kSettingsFile = "data/setings.ini";

// The positions of the two lists (a list's index, -1 for none).
inline constexpr const char* kSelectionSection = "FORM1";
inline constexpr const char* kCountryKey = "listbox1ItemIndex";
inline constexpr const char* kLocalityKey = "listbox2ItemIndex";

// The names at those positions, so that a changed catalogue still finds the place: each value
// the name's bytes as settings::encodeProfileText() stores them, empty for none.
inline constexpr const char* kPlaceSection = "PLACE";
inline constexpr const char* kCountryNameKey = "country";
inline constexpr const char* kLocalityNameKey = "locality";

// The update server's base address.
inline constexpr const char* kUpdateSection = "UPDATE";
inline constexpr const char* kBaseAddressKey = "BaseAddress";

// Ours: the speed of the forecasts, in percent of their own (an integer: no decimal comma).
inline constexpr const char* kSoundSection = "SOUND";
inline constexpr const char* kSpeedKey = "Speed";
