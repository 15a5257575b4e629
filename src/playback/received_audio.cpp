// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/received_audio.h"

#include <algorithm>

#include "playback/log.h"

namespace playback {

// Keeps decoded buffers in order, each with the number of its first frame, and hands them to the
// source one at a time. The download brings them through add() until finish() or a refusal sets
// whole_; the source's callbacks ask through want() and move the read place with seekTo(). Both
// sides meet in feed(), which pushes once the source is hungry and a piece is there, whichever
// came first. mutex_ guards what they share, except the atomic hungry_.
ReceivedAudio::~ReceivedAudio() {
    for (const Piece& piece : pieces_) {
        gst_buffer_unref(piece.buffer);
    }
    if (caps_ != nullptr) {
        gst_caps_unref(caps_);
    }
}

void ReceivedAudio::setOutput(GstAppSrc* output) {
    const std::lock_guard lock(mutex_);
    output_ = output;
}

bool ReceivedAudio::add(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (caps == nullptr || buffer == nullptr) {
        return true;
    }
    const std::lock_guard lock(mutex_);
    if (whole_) {
        return false;
    }
    if (caps_ == nullptr) {
        // The download's caps filter makes it 16-bit samples, interleaved.
        const GstStructure* format = gst_caps_get_structure(caps, 0);
        int channels = 0;
        if (!gst_structure_get_int(format, "rate", &rate_) ||
            !gst_structure_get_int(format, "channels", &channels) || rate_ <= 0 || channels <= 0) {
            qCInfo(lcPlayback) << "the decoded sound has no rate or channels: nothing kept";
            // Set before feed(), so that a source already waiting gets its end instead of waiting
            // for more sound.
            whole_ = true;
            feed();
            return false;
        }
        bytesPerFrame_ = 2 * static_cast<std::uint64_t>(channels);
        caps_ = gst_caps_ref(caps);
        if (output_ != nullptr) {
            gst_app_src_set_caps(output_, caps_);
        }
    } else if (!gst_caps_is_equal(caps, caps_)) {
        qCInfo(lcPlayback) << "the stream changed its sound's format: the rest is not played";
        whole_ = true;
        feed();
        return false;
    }
    const std::size_t size = gst_buffer_get_size(buffer);
    if (bytes_ + size > kMostBytes) {
        qCInfo(lcPlayback) << "the stream is longer than" << kMostBytes / (std::size_t{1024} * 1024)
                           << "MiB of sound: the rest is not played";
        whole_ = true;
        feed();
        return false;
    }
    const std::uint64_t frames = size / bytesPerFrame_;
    if (frames > 0) {
        pieces_.push_back({gst_buffer_ref(buffer), frames_});
        frames_ += frames;
        bytes_ += size;
    }
    feed();
    return true;
}

void ReceivedAudio::finish() {
    const std::lock_guard lock(mutex_);
    whole_ = true;
    feed();
}

void ReceivedAudio::want() {
    hungry_ = true;
    const std::lock_guard lock(mutex_);
    feed();
}

// Takes no lock: called from inside feed()'s push, it would wait for the mutex_ its own thread
// holds.
void ReceivedAudio::enough() {
    hungry_ = false;
}

// The source empties its queue after this returns: whatever it is to play from here is pushed
// when it next asks.
void ReceivedAudio::seekTo(GstClockTime position) {
    const std::lock_guard lock(mutex_);
    // Left hungry, the source could be pushed a piece now, which would go with the emptied queue
    // while readFrame_ had moved past it.
    hungry_ = false;
    const std::uint64_t frame =
        rate_ > 0 ? gst_util_uint64_scale_int(position, rate_, static_cast<int>(GST_SECOND)) : 0;
    readFrame_ = std::min(frame, frames_);
}

void ReceivedAudio::feed() {
    if (!hungry_ || output_ == nullptr) {
        return;
    }
    // While the download still runs, hungry_ stays set here, so the next add() pushes at once.
    if (readFrame_ >= frames_) {
        if (whole_) {
            hungry_ = false;
            gst_app_src_end_of_stream(output_);
        }
        return;
    }
    // The piece that holds readFrame_, played from there to its end.
    const auto next = std::upper_bound(
        pieces_.begin(), pieces_.end(), readFrame_,
        [](std::uint64_t frame, const Piece& piece) { return frame < piece.firstFrame; });
    // With pieces at frames 0, 1000 and 2500 and readFrame_ at 1200, next is the third: 200 frames
    // are skipped and 1300 pushed. The first piece starts at 0, so next is never begin().
    const Piece& piece = *(next - 1);
    const std::uint64_t end = next == pieces_.end() ? frames_ : next->firstFrame;
    const std::uint64_t skipped = readFrame_ - piece.firstFrame;
    GstBuffer* part =
        gst_buffer_copy_region(piece.buffer, GST_BUFFER_COPY_MEMORY, skipped * bytesPerFrame_,
                               (end - readFrame_) * bytesPerFrame_);
    GST_BUFFER_PTS(part) = timeOf(readFrame_);
    GST_BUFFER_DURATION(part) = timeOf(end) - timeOf(readFrame_);
    readFrame_ = end;
    // Cleared before the push: a want() that comes during it sets hungry_ again, and clearing
    // afterwards would lose that request.
    hungry_ = false;
    gst_app_src_push_buffer(output_, part);
}

// At 22050 Hz frame 33075 is at 1.5 s; 0 until a sample has given the rate.
GstClockTime ReceivedAudio::timeOf(std::uint64_t frame) const {
    return rate_ > 0 ? gst_util_uint64_scale_int(frame, static_cast<int>(GST_SECOND), rate_) : 0;
}

ReceivedAudio::Extent ReceivedAudio::extent() const {
    const std::lock_guard lock(mutex_);
    return {timeOf(frames_), whole_};
}

bool ReceivedAudio::empty() const {
    const std::lock_guard lock(mutex_);
    return frames_ == 0;
}

}  // namespace playback
