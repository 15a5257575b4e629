// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

namespace playback {

// Every MP3 whose Info frame gives the encoder's delay (LAME's files, the forecast service's)
// starts with a frame that the parser clips whole, at its start. GStreamer 1.22's mpg123audiodec
// then asks for an empty output buffer and prints a critical warning for each such stream;
// clipped at its end, the same frame is dropped quietly. Call for each element that a stream's
// pipeline gains: it watches the MP3 parser's frames and moves such a clip to the frame's end.
void watchWholeFrameClips(GstElement* element);

}  // namespace playback
