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

// Speaks text with espeak-ng's Russian voice and hands the MP3 over piece by piece, so that the
// first frames leave long before the whole text is spoken. The speech starts at its first sound,
// and the MP3 at an Info frame that tells players to skip the encoder's own delay, so that a
// player sounds at its first decoded sample; the length it gives is a bound, the whole not being
// known yet. When the speech is whole and exactStart is given, it is set to that frame with the
// true length: the MP3 with its first exactStart->size() bytes replaced by it is the exact file.
// Safe to call from several threads (the speech engine is used by one at a time, on a thread of
// its own, so that a slow sink holds up no other speech). False when speech could not be made or
// the sink stopped it.
bool speakMp3(const std::string& text, const Mp3Sink& sink, std::string* exactStart = nullptr);

// Speaks into the sink it is given: the sample rate, then the samples. False when the speech
// failed or the sink stopped it.
using PcmSource = std::function<bool(const PcmSink& sink)>;

// The MP3 of another engine's speech of a text of textBytes, made as speakMp3() makes it: the
// engine speaks and the encoder encodes on a thread of their own.
bool encodeMp3(const PcmSource& source, std::size_t textBytes, const Mp3Sink& sink,
               std::string* exactStart = nullptr);

// The same as speakMp3() and encodeMp3() on the calling thread: the sink is called while the
// engine is held, so it must not wait for long (a write to a socket with room).
bool speakMp3Here(const std::string& text, const Mp3Sink& sink, std::string* exactStart = nullptr);
bool encodeMp3Here(const PcmSource& source, std::size_t textBytes, const Mp3Sink& sink,
                   std::string* exactStart = nullptr);

// Starts espeak-ng's engine now rather than with the first text; false when it cannot start.
bool prepareSpeech();

// How long the speech of an MP3 of speakMp3() lasts, from its size (its bit rate is constant).
double mp3Seconds(std::size_t bytes);

}  // namespace voice
