// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <string>

// The desktop's sound output, found before the first stream, and GStreamer's plugins loaded
// before the first stream needs them.
namespace playback {

// GStreamer's registry, then the sink that answers: pulsesink where the sound server answers, else
// whatever real sink autoaudiosink finds; empty when none does. The first call in the process
// initialises GStreamer.
std::string probeOutput();

// Makes once and drops the elements of a stream's pipeline for an MP3 from a web address, which
// loads their plugins and fills in their types, and asks GIO for what the HTTP source's first
// session needs. Returns the sink that keeps the sound server's connection, or null; it goes with
// releaseKeptSink().
GstElement* loadStreamElements(const std::string& sinkFactory);
void releaseKeptSink(GstElement* sink);

}  // namespace playback
