// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "playback/audio_output.h"
#include "playback/received_audio.h"

// One stream's two pipelines: the download, the address decoded into the sound kept as fast as it
// comes, and the output, which plays what is kept from any place at any rate. Their buses' news
// every message brings in the posting thread.
namespace playback {

struct StreamEvents;

// Copies share the pipelines, which destroy() ends once.
struct Stream {
    GstElement* pipeline = nullptr;  // the output
    GstElement* download = nullptr;
    std::shared_ptr<StreamEvents> events;
};

// The stream of url into a sink made by sinkFactory, at rate, not started yet; its pipeline is
// null when one of GStreamer's elements is missing. Once the stream has a handle (setHandle()),
// onEnded is told it when the stream comes to its end or breaks off, on one of GStreamer's
// threads.
Stream makeStream(const std::string& url, const std::string& sinkFactory,
                  std::chrono::milliseconds openTimeout, std::function<void(StreamHandle)> onEnded,
                  double rate);

// Connected and first audio decoded, or failed, within the open time-out; None when it prerolled.
// Once giveUp turns true, it ends within a few milliseconds (GaveUp). With playAtOnce, the stream
// plays as soon as it has prerolled if *playAtOnce is still true and giveUp is not by then.
OpenFailure preroll(Stream& stream, std::chrono::milliseconds openTimeout,
                    const std::atomic<bool>* giveUp, const std::atomic<bool>* playAtOnce);

// From here on an end is news for the listener.
void setHandle(const Stream& stream, StreamHandle handle);

void setPlaying(const Stream& stream, bool playing);
// Playing or Paused as asked last, or Ended.
StreamStatus statusOf(const Stream& stream);

// Where the output is in the stream's own time, the place of a seek on its way included.
GstClockTime positionOf(const Stream& stream);
ReceivedAudio::Extent receivedOf(const Stream& stream);
// Goes to position, at most to the end of what has come; sounds from there at once if it plays.
void seek(const Stream& stream, GstClockTime position);
// Plays on from where it is at rate times its own speed, the pitch kept.
void setRate(const Stream& stream, double rate);

// Silences the stream and ends its download, at once: the output is flushed, which leaves no
// streaming thread waiting on it, and then the download stops, closing the connection. What
// takes time is tearing the output down, which is left to destroy() on a worker.
void silenceAndDisconnect(const Stream& stream);
void destroy(Stream& stream);

}  // namespace playback
