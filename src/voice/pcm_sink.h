// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace voice {

// Speech as an engine makes it: the sample rate once, before the first samples (16-bit, mono),
// then the samples in order. False from either stops the speech.
struct PcmSink {
    std::function<bool(int sampleRate)> start;
    std::function<bool(const short* samples, std::size_t count)> samples;
};

}  // namespace voice
