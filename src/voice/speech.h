// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "voice/pcm_sink.h"

// Russian speech made in this process and encoded to MP3 as it is spoken.
namespace voice {

// Gets each piece of MP3 in order, as soon as it is encoded; false stops the speech.
using Mp3Sink = std::function<bool(const unsigned char* data, std::size_t size)>;

// Speaks text with the Russian voice and hands the MP3 over piece by piece, so that the first
// frames leave long before the whole text is spoken. Safe to call from several threads (the
// speech engine is used by one at a time). False when speech could not be made or the sink
// stopped it.
bool speakMp3(const std::string& text, const Mp3Sink& sink);

// Speaks into the sink it is given: the sample rate, then the samples. False when the speech
// failed or the sink stopped it.
using PcmSource = std::function<bool(const PcmSink& sink)>;

// The MP3 of another engine's speech, handed over as speakMp3() does: the engine speaks on a
// thread of its own as the encoder encodes on another.
bool encodeMp3(const PcmSource& source, const Mp3Sink& sink);

// How long the speech of an MP3 of speakMp3() lasts, from its size (its bit rate is constant).
double mp3Seconds(std::size_t bytes);

}  // namespace voice
