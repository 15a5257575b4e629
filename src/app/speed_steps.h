// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iterator>
#include <optional>
#include <string>

// The speeds a listener steps through with Ctrl+Up and Ctrl+Down, in percent of a forecast's own:
// an integer, as the settings file holds it, so that no decimal comma is ever written.
namespace speed_steps {

inline constexpr int kSteps[] = {75, 100, 125, 150, 175, 200, 250, 300};
inline constexpr int kNormal = 100;
inline constexpr int kSlowest = kSteps[0];
inline constexpr int kFastest = kSteps[std::size(kSteps) - 1];

// The next step up (faster) or down (slower) from percent; none past the last one. A percent
// between the steps goes to the nearest step that way.
std::optional<int> faster(int percent);
std::optional<int> slower(int percent);

// The speed that the settings file's text names: one of the steps, else the normal speed.
int fromSettings(const std::string& text);

}  // namespace speed_steps
