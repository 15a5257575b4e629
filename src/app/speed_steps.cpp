// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/speed_steps.h"

#include <algorithm>

#include "settings/ini_file.h"

namespace speed_steps {

// upper_bound needs kSteps in ascending order and finds the first step above percent: 100 and 110
// both give 125, 300 none.
std::optional<int> faster(int percent) {
    const auto* next = std::upper_bound(std::begin(kSteps), std::end(kSteps), percent);
    if (next == std::end(kSteps)) {
        return std::nullopt;
    }
    return *next;
}

std::optional<int> slower(int percent) {
    // lower_bound stops at the first step not below percent, so the answer stands just before it:
    // 110 stops at 125 and gives 100.
    const auto* next = std::lower_bound(std::begin(kSteps), std::end(kSteps), percent);
    if (next == std::begin(kSteps)) {
        return std::nullopt;
    }
    return *(next - 1);
}

int fromSettings(const std::string& text) {
    const int percent = settings::profileTextToInt(text, kNormal);
    // A number between steps, such as 110, becomes kNormal, not its nearest step.
    return std::find(std::begin(kSteps), std::end(kSteps), percent) != std::end(kSteps) ? percent
                                                                                        : kNormal;
}

}  // namespace speed_steps
