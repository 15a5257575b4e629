// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/stream_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "playback/log.h"
#include "playback/whole_frame_clip.h"

namespace playback {

// What the stream's bus has told so far. Written by GStreamer's threads, read by ours.
struct StreamEvents {
    std::mutex mutex;
    std::condition_variable changed;
    bool prerolled = false;
    bool failed = false;
    bool ended = false;
    bool audio = false;      // an audio stream was found and linked to the output
    std::string error;       // GStreamer's own words for the first error
    GQuark errorDomain = 0;  // and its kind
    int errorCode = 0;
    StreamHandle handle = 0;  // 0 until the stream has opened
    std::function<void(StreamHandle)> onEnded;
    // Set while prerolling to play at once: the pipeline to start, unless the open is given up.
    GstElement* playWhenOpen = nullptr;
    const std::atomic<bool>* giveUp = nullptr;
    const std::atomic<bool>* playing = nullptr;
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

void startPlaying(GstElement* pipeline, gpointer /*data*/) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

// Every message is handled here, in the posting thread, and dropped: nothing piles up on the bus
// while a stream lives, and no main loop is needed.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto& events = **static_cast<std::shared_ptr<StreamEvents>*>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ASYNC_DONE || type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        StreamHandle endedNow = 0;
        std::function<void(StreamHandle)> tell;
        {
            std::lock_guard lock(events.mutex);
            if (type == GST_MESSAGE_ASYNC_DONE) {
                events.prerolled = true;
                // Playing straight from here spares the sound the hop to the caller's thread and
                // back; a state can't change on the thread that posts this, so another one does.
                if (events.playWhenOpen != nullptr && events.playing->load() &&
                    (events.giveUp == nullptr || !events.giveUp->load())) {
                    gst_element_call_async(events.playWhenOpen, startPlaying, nullptr, nullptr);
                }
                events.playWhenOpen = nullptr;
                events.giveUp = nullptr;
                events.playing = nullptr;
            } else {
                if (type == GST_MESSAGE_ERROR && events.error.empty()) {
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
                events.failed = events.failed || type == GST_MESSAGE_ERROR;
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

// A pipeline of our own rather than playbin, which builds its output only once the stream's type is
// known: the sound server's stream was then set up after the first data had come, 14 ms more to
// every open.
GstElement* makePipeline(const std::string& url, const std::string& sinkFactory,
                         std::chrono::milliseconds openTimeout,
                         const std::shared_ptr<StreamEvents>& events) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline);
    GstElement* decode = gst_element_factory_make("uridecodebin", "decode");
    GstElement* convert = gst_element_factory_make("audioconvert", "convert");
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = gst_element_factory_make(sinkFactory.c_str(), nullptr);
    if (decode == nullptr || convert == nullptr || resample == nullptr || sink == nullptr) {
        for (GstElement* element : {decode, convert, resample, sink}) {
            if (element != nullptr) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
        gst_object_unref(pipeline);
        return nullptr;
    }
    gst_bin_add_many(GST_BIN(pipeline), decode, convert, resample, sink, nullptr);
    if (!gst_element_link_many(convert, resample, sink, nullptr)) {
        gst_object_unref(pipeline);
        return nullptr;
    }
    // souphttpsrc counts whole seconds, from 1 to 3600.
    const auto seconds = std::clamp<std::chrono::seconds::rep>(
        std::chrono::ceil<std::chrono::seconds>(openTimeout).count(), 1, 3600);
    g_object_set(decode, "uri", url.c_str(), nullptr);
    g_signal_connect(decode, "source-setup", G_CALLBACK(onSourceSetup),
                     GUINT_TO_POINTER(static_cast<guint>(seconds)));
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    auto* decoding = new Decoding{convert, events};
    g_signal_connect_data(decode, "pad-added", G_CALLBACK(onPadAdded), decoding, forgetDecoding,
                          GConnectFlags{});
    g_signal_connect(decode, "no-more-pads", G_CALLBACK(onNoMorePads), decoding);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, new std::shared_ptr<StreamEvents>(events),
                             forgetEvents);
    gst_object_unref(bus);
    return pipeline;
}

}  // namespace

Stream makeStream(const std::string& url, const std::string& sinkFactory,
                  std::chrono::milliseconds openTimeout,
                  std::function<void(StreamHandle)> onEnded) {
    Stream stream;
    stream.events = std::make_shared<StreamEvents>();
    stream.events->onEnded = std::move(onEnded);
    stream.pipeline = makePipeline(url, sinkFactory, openTimeout, stream.events);
    return stream;
}

OpenFailure preroll(Stream& stream, std::chrono::milliseconds openTimeout,
                    const std::atomic<bool>* giveUp, const std::atomic<bool>* playing) {
    // The caller's giving up is looked at this often while the server keeps us waiting.
    constexpr std::chrono::milliseconds kGiveUpCheck{20};
    const auto deadline = std::chrono::steady_clock::now() + openTimeout;
    StreamEvents& events = *stream.events;
    if (playing != nullptr) {
        const std::lock_guard lock(events.mutex);
        events.playWhenOpen = stream.pipeline;
        events.giveUp = giveUp;
        events.playing = playing;
    }
    const GstStateChangeReturn change = gst_element_set_state(stream.pipeline, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
        const std::lock_guard lock(events.mutex);
        qCInfo(lcPlayback) << "stream not opened:"
                           << (events.error.empty() ? "the pipeline refused to start"
                                                    : events.error.c_str());
        return events.error.empty() ? OpenFailure::Other
                                    : failureOf(events.errorDomain, events.errorCode);
    }
    if (change == GST_STATE_CHANGE_ASYNC) {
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
    }
    bool audio = false;
    bool startedHere = false;
    {
        const std::lock_guard lock(events.mutex);
        audio = events.audio;
        // Prerolled at once, with no message.
        startedHere = events.playWhenOpen != nullptr && playing->load();
        events.playWhenOpen = nullptr;
        events.giveUp = nullptr;
        events.playing = nullptr;
    }
    if (!audio) {
        qCInfo(lcPlayback) << "stream not opened: the answer holds no audio";
        return OpenFailure::NoAudio;
    }
    if (startedHere) {
        setPlaying(stream, true);
    }
    return OpenFailure::None;
}

void setHandle(const Stream& stream, StreamHandle handle) {
    const std::lock_guard lock(stream.events->mutex);
    stream.events->handle = handle;
}

void setPlaying(const Stream& stream, bool playing) {
    gst_element_set_state(stream.pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

StreamStatus statusOf(const Stream& stream) {
    {
        const std::lock_guard lock(stream.events->mutex);
        if (stream.events->ended) {
            return StreamStatus::Ended;
        }
    }
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(stream.pipeline, &current, &pending, 0);
    const GstState target = pending == GST_STATE_VOID_PENDING ? current : pending;
    return target == GST_STATE_PLAYING ? StreamStatus::Playing : StreamStatus::Paused;
}

void silenceAndDisconnect(const Stream& stream) {
    {
        // Whatever the stream posts from now on is news for nobody.
        const std::lock_guard lock(stream.events->mutex);
        stream.events->handle = 0;
    }
    GstElement* convert = gst_bin_get_by_name(GST_BIN(stream.pipeline), "convert");
    GstElement* decode = gst_bin_get_by_name(GST_BIN(stream.pipeline), "decode");
    if (convert != nullptr) {
        GstPad* input = gst_element_get_static_pad(convert, "sink");
        gst_pad_send_event(input, gst_event_new_flush_start());
        gst_object_unref(input);
        gst_object_unref(convert);
    }
    if (decode != nullptr) {
        gst_element_set_state(decode, GST_STATE_NULL);
        gst_object_unref(decode);
    }
}

void destroy(Stream& stream) {
    gst_element_set_state(stream.pipeline, GST_STATE_NULL);
    gst_object_unref(stream.pipeline);
    stream.pipeline = nullptr;
}

}  // namespace playback
