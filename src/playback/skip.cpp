// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/skip.h"

#include <algorithm>

namespace playback {

// Adds by to position and bounds the result: going back at zero, going forward at the length
// received so far.
Skip skipFrom(std::chrono::milliseconds position, const AudioOutput::Received& received,
              std::chrono::milliseconds by) {
    const std::chrono::milliseconds target = position + by;
    if (by < std::chrono::milliseconds{0}) {
        if (target <= std::chrono::milliseconds{0}) {
            return {std::chrono::milliseconds{0}, Skip::Result::ToStart};
        }
        return {target, Skip::Result::Moved};
    }
    // From 58 s of 60 s, 5 s on: a whole stream stays at 58 s, an unfinished one moves to 60 s.
    if (received.whole && target >= received.length) {
        return {position, Skip::Result::AtEnd};
    }
    return {std::min(target, received.length), Skip::Result::Moved};
}

}  // namespace playback
