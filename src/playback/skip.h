// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "playback/audio_output.h"

// Where a skip of a few seconds back or forward takes a stream. Plain logic.
namespace playback {

struct Skip {
    enum class Result {
        Moved,
        ToStart,  // went back to the start, less far than asked, or was there already
        AtEnd,    // the end is nearer than asked: the stream stays where it is
    };
    std::chrono::milliseconds position{0};
    Result result = Result::Moved;
};

// From position by by (back when negative) in a stream of which received has come. Forward it
// goes at most to what has come; the last stretch of a whole stream is not skipped.
Skip skipFrom(std::chrono::milliseconds position, const AudioOutput::Received& received,
              std::chrono::milliseconds by);

}  // namespace playback
