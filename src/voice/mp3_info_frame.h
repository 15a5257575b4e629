// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first frame of an MP3 that tells a player what the audio frames themselves don't: how many
// samples the encoder put before the first one it was given and after the last (the Xing "Info"
// frame with LAME's tag, which mpg123, FFmpeg and GStreamer read to play the stream gaplessly).
// A player that does not know it decodes it as one frame of silence. Plain C++.
namespace voice {

struct Mp3Extent {
    std::uint32_t frames = 0;   // the audio frames after this one
    unsigned encoderDelay = 0;  // samples before the first one given to the encoder
    unsigned padding = 0;       // samples after the last one
    std::uint32_t bytes = 0;    // the whole MP3, this frame included; 0 while not known
};

// The samples an MPEG audio frame of this header holds, and its length in bytes; 0 when the four
// bytes are no MPEG-1/2/2.5 layer III header of a known bit rate.
unsigned samplesPerFrame(const unsigned char* header);
std::size_t frameBytes(const unsigned char* header);

// An Info frame of the kind of the audio frame whose header is given (the same version, sample
// rate, bit rate and mode, so that a player sees one stream), telling extent. Empty when the
// header is none (frameBytes() is 0) or too short to hold the tag.
std::string infoFrame(const unsigned char* audioHeader, const Mp3Extent& extent);

}  // namespace voice
