// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/stream_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include <gst/app/gstappsink.h>

#include "playback/log.h"
#include "playback/whole_frame_clip.h"

namespace playback {

// What the stream's two buses have told so far, and the sound kept. Written by GStreamer's
// threads, read by ours.
struct StreamEvents {
    std::mutex mutex;
    std::condition_variable changed;
    bool prerolled = false;  // the output has its first sound, or its end
    bool failed = false;     // the open can't succeed, or the output broke down
    bool ended = false;      // the output has played to the end, or broke down
    bool audio = false;      // an audio stream was found and linked to the store
    std::string error;       // GStreamer's own words for the first error
    GQuark errorDomain = 0;  // and its kind
    int errorCode = 0;
    StreamHandle handle = 0;  // 0 until the stream has opened
    std::function<void(StreamHandle)> onEnded;
    // A seek that the output has not prerolled yet: where it goes. The rate of the last one.
    bool seeking = false;
    GstClockTime seekTarget = 0;
    double rate = 1.0;
    bool playing = false;  // as asked last
    ReceivedAudio received;
    GstElement* download = nullptr;  // the stream's, while it lives
    // Set while prerolling to play at once: the output to start, unless the open is given up.
    GstElement* playWhenOpen = nullptr;
    const std::atomic<bool>* giveUp = nullptr;
    const std::atomic<bool>* playAtOnce = nullptr;
};

namespace {

// The reason in an error's debug text, after the line that names where it arose; without the
// address that souphttpsrc appends (", URL: ..."), which stays out of the log. A failed TLS
// handshake says only "Secure connection setup failed." in its message, and why here.
std::string debugReason(const gchar* debug) {
    constexpr std::size_t kMostChars = 300;
    const std::string_view text = debug != nullptr ? debug : "";
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos) {
        return {};
    }
    std::string_view reason = text.substr(lineEnd + 1);
    reason = reason.substr(0, std::min({reason.find(", URL: "), reason.find('\n'), kMostChars}));
    return std::string(reason);
}

// Under events.mutex: the first error's words and kind.
void recordError(StreamEvents& events, GstMessage* message) {
    if (!events.error.empty()) {
        return;
    }
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    events.error = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        events.errorDomain = error->domain;
        events.errorCode = error->code;
    }
    if (const std::string reason = debugReason(debug); !reason.empty()) {
        events.error += " (" + reason + ")";
    }
    g_clear_error(&error);
    g_free(debug);
}

void startPlaying(GstElement* pipeline, gpointer /*data*/) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

// Under events.mutex: playing from its first preroll on, if the opener still wants it so.
void playIfAskedAtOnce(StreamEvents& events) {
    if (events.playWhenOpen != nullptr && events.playAtOnce->load() &&
        (events.giveUp == nullptr || !events.giveUp->load())) {
        events.playing = true;
        // Playing straight from here spares the sound the hop to the caller's thread and back; a
        // state can't change on the thread that posts this, so another one does.
        gst_element_call_async(events.playWhenOpen, startPlaying, nullptr, nullptr);
    }
    events.playWhenOpen = nullptr;
    events.giveUp = nullptr;
    events.playAtOnce = nullptr;
}

// Every message is handled here, in the posting thread, and dropped: nothing piles up on the bus
// while a stream lives, and no main loop is needed.
GstBusSyncReply onOutputMessage(GstBus*, GstMessage* message, gpointer data) {
    auto& events = **static_cast<std::shared_ptr<StreamEvents>*>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ASYNC_DONE || type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        StreamHandle endedNow = 0;
        std::function<void(StreamHandle)> tell;
        {
            std::lock_guard lock(events.mutex);
            if (type == GST_MESSAGE_ASYNC_DONE) {
                events.prerolled = true;
                events.seeking = false;
                playIfAskedAtOnce(events);
            } else {
                if (type == GST_MESSAGE_ERROR) {
                    recordError(events, message);
                    events.failed = true;
                }
                if (!events.ended && events.handle != 0) {
                    endedNow = events.handle;
                    tell = events.onEnded;
                }
                events.ended = true;
            }
        }
        events.changed.notify_all();
        // Outside the lock: the listener may ask about the stream.
        if (endedNow != 0 && tell) {
            tell(endedNow);
        }
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void stopDownload(GstElement* download, gpointer) {
    gst_element_set_state(download, GST_STATE_NULL);
}

// The download's end, whole or broken off, ends what is kept; the output plays on to there, and
// the download is stopped, its connection closed. Only a download that broke off before any
// sound came fails the open.
GstBusSyncReply onDownloadMessage(GstBus*, GstMessage* message, gpointer data) {
    auto& events = **static_cast<std::shared_ptr<StreamEvents>*>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        {
            std::lock_guard lock(events.mutex);
            if (type == GST_MESSAGE_ERROR) {
                recordError(events, message);
                if (events.received.empty()) {
                    events.failed = true;
                } else {
                    qCInfo(lcPlayback) << "the download broke off:" << events.error.c_str();
                }
            }
        }
        events.received.finish();
        events.changed.notify_all();
        // Not from its own streaming thread.
        gst_element_call_async(events.download, stopDownload, nullptr, nullptr);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void forgetEvents(gpointer data) {
    delete static_cast<std::shared_ptr<StreamEvents>*>(data);
}

// Without our own bounds souphttpsrc waits 15-60 s on a silent server and retries three times.
void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    const guint seconds = GPOINTER_TO_UINT(data);
    GObjectClass* type = G_OBJECT_GET_CLASS(source);
    if (g_object_class_find_property(type, "timeout") != nullptr) {
        g_object_set(source, "timeout", seconds, nullptr);
    }
    if (g_object_class_find_property(type, "retries") != nullptr) {
        g_object_set(source, "retries", 0, nullptr);
    }
    // Its default already, said here so that no certificate is ever taken on trust.
    if (g_object_class_find_property(type, "ssl-strict") != nullptr) {
        g_object_set(source, "ssl-strict", TRUE, nullptr);
    }
}

// What the first error says, in the words the user hears: a missing file, an unreachable server,
// or an answer that is no sound.
OpenFailure failureOf(GQuark domain, int code) {
    if (domain == GST_RESOURCE_ERROR) {
        return code == GST_RESOURCE_ERROR_NOT_FOUND ? OpenFailure::NotFound
                                                    : OpenFailure::NoConnection;
    }
    if (domain == GST_STREAM_ERROR || domain == GST_CORE_ERROR) {
        return OpenFailure::NoAudio;
    }
    return OpenFailure::Other;
}

// What the decoder's signals need: the converter that audio goes to, and the stream's news.
struct Decoding {
    GstElement* convert;  // owned by the pipeline, which outlives the decoder's signals
    std::shared_ptr<StreamEvents> events;
};

void forgetDecoding(gpointer data, GClosure*) {
    delete static_cast<Decoding*>(data);
}

// The first audio stream goes to the output; anything else the answer holds is left alone.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto& decoding = *static_cast<Decoding*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    const GstStructure* first =
        gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    // Decoded audio only: a stream that no decoder here takes is exposed undecoded.
    const bool audio =
        first != nullptr && g_str_equal(gst_structure_get_name(first), "audio/x-raw");
    gst_caps_unref(caps);
    if (!audio) {
        return;
    }
    GstPad* input = gst_element_get_static_pad(decoding.convert, "sink");
    const bool linked =
        !gst_pad_is_linked(input) && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, input));
    gst_object_unref(input);
    if (linked) {
        const std::lock_guard lock(decoding.events->mutex);
        decoding.events->audio = true;
    }
}

// Every stream of the answer is known: with no audio among them the open fails at once, instead of
// waiting out its time-out for a sound that cannot come.
void onNoMorePads(GstElement*, gpointer data) {
    StreamEvents& events = *static_cast<Decoding*>(data)->events;
    {
        const std::lock_guard lock(events.mutex);
        if (events.audio || events.failed) {
            return;
        }
        events.failed = true;
        events.error = "the answer holds no audio";
        events.errorDomain = GST_STREAM_ERROR;
        events.errorCode = GST_STREAM_ERROR_WRONG_TYPE;
    }
    events.changed.notify_all();
}

void onElementAdded(GstBin* /*bin*/, GstBin* /*parent*/, GstElement* element, gpointer /*data*/) {
    watchWholeFrameClips(element);
}

// Makes the elements of the list, or none of them: the ones made are dropped when one is
// missing.
bool makeAll(std::initializer_list<std::pair<GstElement**, const char*>> elements) {
    bool all = true;
    for (const auto& [element, factory] : elements) {
        *element = gst_element_factory_make(factory, nullptr);
        all = all && *element != nullptr;
    }
    if (!all) {
        for (const auto& [element, factory] : elements) {
            if (*element != nullptr) {
                gst_object_unref(gst_object_ref_sink(*element));
                *element = nullptr;
            }
        }
    }
    return all;
}

GstElement* newPipeline(GstBusSyncHandler onMessage, const std::shared_ptr<StreamEvents>& events) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onMessage, new std::shared_ptr<StreamEvents>(events),
                             forgetEvents);
    gst_object_unref(bus);
    return pipeline;
}

GstFlowReturn onDecodedSample(GstAppSink* keep, gpointer data) {
    auto& events = **static_cast<std::shared_ptr<StreamEvents>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(keep);
    if (sample == nullptr) {
        return GST_FLOW_EOS;
    }
    const bool kept = events.received.add(sample);
    gst_sample_unref(sample);
    return kept ? GST_FLOW_OK : GST_FLOW_EOS;
}

// The address decoded as fast as it comes, into what is kept: the download goes on while the
// output is paused, so a server that closes an idle connection takes nothing away. A pipeline
// of our own rather than playbin, which builds its output only once the stream's type is known.
GstElement* makeDownload(const std::string& url, std::chrono::milliseconds openTimeout,
                         const std::shared_ptr<StreamEvents>& events) {
    GstElement* decode = nullptr;
    GstElement* convert = nullptr;
    GstElement* format = nullptr;
    GstElement* keep = nullptr;
    if (!makeAll({{&decode, "uridecodebin"},
                  {&convert, "audioconvert"},
                  {&format, "capsfilter"},
                  {&keep, "appsink"}})) {
        return nullptr;
    }
    GstElement* pipeline = newPipeline(onDownloadMessage, events);
    gst_bin_add_many(GST_BIN(pipeline), decode, convert, format, keep, nullptr);
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Taken as it comes: no clock, no preroll, nothing queued in the sink.
    g_object_set(keep, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onDecodedSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(keep), &callbacks,
                               new std::shared_ptr<StreamEvents>(events), forgetEvents);
    if (!gst_element_link_many(convert, format, keep, nullptr)) {
        gst_object_unref(pipeline);
        return nullptr;
    }
    // souphttpsrc counts whole seconds, from 1 to 3600.
    const auto seconds = std::clamp<std::chrono::seconds::rep>(
        std::chrono::ceil<std::chrono::seconds>(openTimeout).count(), 1, 3600);
    g_object_set(decode, "uri", url.c_str(), nullptr);
    g_signal_connect(decode, "source-setup", G_CALLBACK(onSourceSetup),
                     GUINT_TO_POINTER(static_cast<guint>(seconds)));
    auto* decoding = new Decoding{convert, events};
    g_signal_connect_data(decode, "pad-added", G_CALLBACK(onPadAdded), decoding, forgetDecoding,
                          GConnectFlags{});
    g_signal_connect(decode, "no-more-pads", G_CALLBACK(onNoMorePads), decoding);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    return pipeline;
}

void onNeedData(GstAppSrc*, guint, gpointer data) {
    (*static_cast<std::shared_ptr<StreamEvents>*>(data))->received.want();
}

void onEnoughData(GstAppSrc*, gpointer data) {
    (*static_cast<std::shared_ptr<StreamEvents>*>(data))->received.enough();
}

gboolean onSeekData(GstAppSrc*, guint64 position, gpointer data) {
    (*static_cast<std::shared_ptr<StreamEvents>*>(data))->received.seekTo(position);
    return TRUE;
}

// What is kept, to the output: at the rate of the stream's segment, its pitch kept (scaletempo,
// which passes the sound through untouched at the normal rate).
GstElement* makeOutput(const std::string& sinkFactory,
                       const std::shared_ptr<StreamEvents>& events) {
    GstElement* feed = nullptr;
    GstElement* tempo = nullptr;
    GstElement* convert = nullptr;
    GstElement* resample = nullptr;
    GstElement* sink = nullptr;
    if (!makeAll({{&feed, "appsrc"},
                  {&tempo, "scaletempo"},
                  {&convert, "audioconvert"},
                  {&resample, "audioresample"},
                  {&sink, sinkFactory.c_str()}})) {
        return nullptr;
    }
    GstElement* pipeline = newPipeline(onOutputMessage, events);
    gst_object_set_name(GST_OBJECT(feed), "feed");
    gst_object_set_name(GST_OBJECT(tempo), "tempo");
    gst_bin_add_many(GST_BIN(pipeline), feed, tempo, convert, resample, sink, nullptr);
    if (!gst_element_link_many(feed, tempo, convert, resample, sink, nullptr)) {
        gst_object_unref(pipeline);
        return nullptr;
    }
    g_object_set(feed, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_SEEKABLE,
                 nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = onNeedData;
    callbacks.enough_data = onEnoughData;
    callbacks.seek_data = onSeekData;
    gst_app_src_set_callbacks(GST_APP_SRC(feed), &callbacks,
                              new std::shared_ptr<StreamEvents>(events), forgetEvents);
    events->received.setOutput(GST_APP_SRC(feed));
    return pipeline;
}

GstElement* child(GstElement* pipeline, const char* name) {
    return gst_bin_get_by_name(GST_BIN(pipeline), name);
}

// A flushing seek: the output drops what it holds and sounds from position at once, at rate.
void seekOutput(const Stream& stream, GstClockTime position, double rate) {
    {
        const std::lock_guard lock(stream.events->mutex);
        stream.events->seeking = true;
        stream.events->seekTarget = position;
        stream.events->rate = rate;
        // Gone back from its end, it ends again there, and tells it again.
        stream.events->ended = stream.events->failed;
    }
    gst_element_seek(stream.pipeline, rate, GST_FORMAT_TIME,
                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                     GST_SEEK_TYPE_SET, static_cast<gint64>(position), GST_SEEK_TYPE_NONE, -1);
}

}  // namespace

Stream makeStream(const std::string& url, const std::string& sinkFactory,
                  std::chrono::milliseconds openTimeout, std::function<void(StreamHandle)> onEnded,
                  double rate) {
    Stream stream;
    stream.events = std::make_shared<StreamEvents>();
    stream.events->onEnded = std::move(onEnded);
    stream.events->rate = rate;
    stream.pipeline = makeOutput(sinkFactory, stream.events);
    if (stream.pipeline == nullptr) {
        return stream;
    }
    stream.download = makeDownload(url, openTimeout, stream.events);
    if (stream.download == nullptr) {
        destroy(stream);
        return stream;
    }
    stream.events->download = stream.download;
    if (rate != 1.0) {
        // Kept by the source until it starts: its first segment already has the rate.
        GstElement* feed = child(stream.pipeline, "feed");
        gst_element_send_event(
            feed, gst_event_new_seek(rate, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET,
                                     0, GST_SEEK_TYPE_NONE, -1));
        gst_object_unref(feed);
    }
    return stream;
}

OpenFailure preroll(Stream& stream, std::chrono::milliseconds openTimeout,
                    const std::atomic<bool>* giveUp, const std::atomic<bool>* playAtOnce) {
    // The caller's giving up is looked at this often while the server keeps us waiting.
    constexpr std::chrono::milliseconds kGiveUpCheck{20};
    const auto deadline = std::chrono::steady_clock::now() + openTimeout;
    StreamEvents& events = *stream.events;
    if (playAtOnce != nullptr) {
        const std::lock_guard lock(events.mutex);
        events.playWhenOpen = stream.pipeline;
        events.giveUp = giveUp;
        events.playAtOnce = playAtOnce;
    }
    GstStateChangeReturn change = gst_element_set_state(stream.pipeline, GST_STATE_PAUSED);
    if (change != GST_STATE_CHANGE_FAILURE &&
        gst_element_set_state(stream.download, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        change = GST_STATE_CHANGE_FAILURE;
    }
    if (change == GST_STATE_CHANGE_FAILURE) {
        const std::lock_guard lock(events.mutex);
        qCInfo(lcPlayback) << "stream not opened:"
                           << (events.error.empty() ? "the pipeline refused to start"
                                                    : events.error.c_str());
        return events.error.empty() ? OpenFailure::Other
                                    : failureOf(events.errorDomain, events.errorCode);
    }
    {
        std::unique_lock lock(events.mutex);
        const auto done = [&] { return events.prerolled || events.failed; };
        // Prerolled counts even if the download breaks off meanwhile: what came can play.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (giveUp != nullptr && giveUp->load()) {
                qCInfo(lcPlayback) << "stream not opened: given up";
                return OpenFailure::GaveUp;
            }
            events.changed.wait_until(
                lock, std::min(deadline, std::chrono::steady_clock::now() + kGiveUpCheck), done);
        }
        if (!events.prerolled) {
            if (events.failed) {
                qCInfo(lcPlayback) << "stream not opened:" << events.error.c_str();
                return failureOf(events.errorDomain, events.errorCode);
            }
            qCInfo(lcPlayback) << "stream not opened: no audio within" << openTimeout.count()
                               << "ms";
            return OpenFailure::TimedOut;
        }
        // Not asked to play at once after all, or given up: the caller plays it, or frees it.
        events.playWhenOpen = nullptr;
        events.giveUp = nullptr;
        events.playAtOnce = nullptr;
        if (!events.audio || events.received.empty()) {
            qCInfo(lcPlayback) << "stream not opened: the answer holds no audio";
            return OpenFailure::NoAudio;
        }
    }
    return OpenFailure::None;
}

void setHandle(const Stream& stream, StreamHandle handle) {
    const std::lock_guard lock(stream.events->mutex);
    stream.events->handle = handle;
}

void setPlaying(const Stream& stream, bool playing) {
    {
        const std::lock_guard lock(stream.events->mutex);
        stream.events->playing = playing;
    }
    gst_element_set_state(stream.pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

// As asked, not as the pipeline's state is: a seek takes a playing pipeline back to PAUSED
// until it has prerolled again.
StreamStatus statusOf(const Stream& stream) {
    const std::lock_guard lock(stream.events->mutex);
    if (stream.events->ended) {
        return StreamStatus::Ended;
    }
    return stream.events->playing ? StreamStatus::Playing : StreamStatus::Paused;
}

GstClockTime positionOf(const Stream& stream) {
    {
        const std::lock_guard lock(stream.events->mutex);
        if (stream.events->seeking) {
            return stream.events->seekTarget;
        }
    }
    gint64 position = 0;
    if (!gst_element_query_position(stream.pipeline, GST_FORMAT_TIME, &position) || position < 0) {
        return 0;
    }
    return static_cast<GstClockTime>(position);
}

ReceivedAudio::Extent receivedOf(const Stream& stream) {
    return stream.events->received.extent();
}

void seek(const Stream& stream, GstClockTime position) {
    double rate = 1.0;
    {
        const std::lock_guard lock(stream.events->mutex);
        rate = stream.events->rate;
    }
    seekOutput(stream, std::min(position, receivedOf(stream).length), rate);
}

void setRate(const Stream& stream, double rate) {
    bool ended = false;
    {
        const std::lock_guard lock(stream.events->mutex);
        if (stream.events->rate == rate) {
            return;
        }
        ended = stream.events->ended;
        if (ended) {
            stream.events->rate = rate;  // for the next seek
        }
    }
    if (!ended) {
        seekOutput(stream, positionOf(stream), rate);
    }
}

void silenceAndDisconnect(const Stream& stream) {
    {
        // Whatever the stream posts from now on is news for nobody.
        const std::lock_guard lock(stream.events->mutex);
        stream.events->handle = 0;
    }
    GstElement* tempo = child(stream.pipeline, "tempo");
    if (tempo != nullptr) {
        GstPad* input = gst_element_get_static_pad(tempo, "sink");
        gst_pad_send_event(input, gst_event_new_flush_start());
        gst_object_unref(input);
        gst_object_unref(tempo);
    }
    gst_element_set_state(stream.download, GST_STATE_NULL);
}

void destroy(Stream& stream) {
    // The download first: nothing is kept, nor fed to the output, from then on.
    for (GstElement** pipeline : {&stream.download, &stream.pipeline}) {
        if (*pipeline != nullptr) {
            gst_element_set_state(*pipeline, GST_STATE_NULL);
            gst_object_unref(*pipeline);
            *pipeline = nullptr;
        }
    }
}

}  // namespace playback
