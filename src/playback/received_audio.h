// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// A stream's decoded sound, kept as it arrives and played from there. A forecast streams with no
// length known in advance, from any server: GStreamer can neither seek in such a stream nor
// change its rate by a seek. Kept here, every place of it can be played again, at any speed.
namespace playback {

class ReceivedAudio final {
  public:
    // So much is kept at most: a forecast's 22 kHz mono is some 44 KB a second.
    static constexpr std::size_t kMostBytes = std::size_t{64} * 1024 * 1024;

    // How much has come so far, and whether that is all there is.
    struct Extent {
        GstClockTime length = 0;
        bool whole = false;
    };

    ReceivedAudio() = default;
    ~ReceivedAudio();
    ReceivedAudio(const ReceivedAudio&) = delete;
    ReceivedAudio& operator=(const ReceivedAudio&) = delete;

    // The playing side's source, which the sound is fed to; called once, before anything comes.
    void setOutput(GstAppSrc* output);

    // The download's side. Keeps the sample's sound; false when nothing more is kept, because
    // the store is full or the stream changed its format.
    bool add(GstSample* sample);
    // Nothing more comes: the download has ended, whole or broken off.
    void finish();

    // The playing side's, from the source's callbacks: it wants the next piece, has enough for
    // now, or starts again from a place (stream time).
    void want();
    void enough();
    void seekTo(GstClockTime position);

    Extent extent() const;
    bool empty() const;

  private:
    struct Piece {
        GstBuffer* buffer;
        std::uint64_t firstFrame;
    };
    // Under mutex_: one piece to the source, if it is hungry and one is there; or its end.
    void feed();
    GstClockTime timeOf(std::uint64_t frame) const;

    mutable std::mutex mutex_;
    GstAppSrc* output_ = nullptr;
    GstCaps* caps_ = nullptr;  // of the first sample; every later one must match
    int rate_ = 0;
    std::uint64_t bytesPerFrame_ = 0;
    std::vector<Piece> pieces_;
    std::uint64_t frames_ = 0;  // in all pieces
    std::size_t bytes_ = 0;
    bool whole_ = false;
    std::uint64_t readFrame_ = 0;  // where the source goes on
    // Set by the source's "need data", cleared by its "enough data" (which it may tell inside a
    // push, under mutex_) and by each piece pushed.
    std::atomic<bool> hungry_{false};
};

}  // namespace playback
