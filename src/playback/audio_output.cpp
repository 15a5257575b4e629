// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/audio_output.h"

#include <dlfcn.h>
#include <gst/gst.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "playback/log.h"

namespace playback {

namespace {

constexpr std::chrono::milliseconds kDefaultOpenTimeout{10000};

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
};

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

// Playlists are in the Windows code page: bytes beyond ASCII go out percent-encoded, which the
// server decodes to the very same bytes, instead of reaching GStreamer as text that isn't UTF-8.
std::string escapeBeyondAscii(const std::string& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

// A forecast address comes from a playlist file: only web addresses may reach GStreamer, so that a
// playlist can't make us read local files or speak other protocols.
bool isWebAddress(const std::string& url) {
    if (url.find('\0') != std::string::npos || !gst_uri_is_valid(url.c_str())) {
        return false;
    }
    gchar* protocol = gst_uri_get_protocol(url.c_str());
    const std::string_view scheme = protocol != nullptr ? protocol : "";
    const bool web = scheme == "http" || scheme == "https";
    g_free(protocol);
    if (!web) {
        return false;
    }
    GstUri* parsed = gst_uri_from_string(url.c_str());
    if (parsed == nullptr) {
        return false;
    }
    const gchar* host = gst_uri_get_host(parsed);
    const guint port = gst_uri_get_port(parsed);
    const bool usable = host != nullptr && *host != '\0' && port <= 65535;
    gst_uri_unref(parsed);
    return usable;
}

// Scheme and host only: the rest of an address is nobody's business in a log.
QString addressForLog(const std::string& url) {
    GstUri* parsed = gst_uri_from_string(url.c_str());
    if (parsed == nullptr) {
        return QStringLiteral("(no address)");
    }
    const gchar* scheme = gst_uri_get_scheme(parsed);
    const gchar* host = gst_uri_get_host(parsed);
    QString described =
        QStringLiteral("%1://%2").arg(QString::fromUtf8(scheme != nullptr ? scheme : ""),
                                      QString::fromUtf8(host != nullptr ? host : ""));
    gst_uri_unref(parsed);
    return described;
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

bool reachesReady(GstElement* element) {
    if (gst_element_set_state(element, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        return false;
    }
    GstState state = GST_STATE_NULL;
    return gst_element_get_state(element, &state, nullptr, 5 * GST_SECOND) ==
               GST_STATE_CHANGE_SUCCESS &&
           state == GST_STATE_READY;
}

// The factory of the sink that autoaudiosink picked for this desktop, once it is READY.
std::string chosenChildFactory(GstElement* autoSink) {
    std::string name;
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(autoSink));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto* child = static_cast<GstElement*>(g_value_get_object(&item));
        if (GstElementFactory* factory = gst_element_get_factory(child); factory != nullptr) {
            name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return name;
}

// Opens a sink of the given kind and tells whether it really answers.
bool sinkAnswers(const std::string& factory) {
    GstElement* sink = gst_element_factory_make(factory.c_str(), nullptr);
    if (sink == nullptr) {
        return false;
    }
    gst_object_ref_sink(sink);
    const bool ready = reachesReady(sink);
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return ready;
}

// pulsesink where the sound server answers, else whatever real sink autoaudiosink finds.
std::string findOutputSink() {
    if (sinkAnswers("pulsesink")) {
        return "pulsesink";
    }
    GstElement* autoSink = gst_element_factory_make("autoaudiosink", nullptr);
    if (autoSink == nullptr) {
        return {};
    }
    gst_object_ref_sink(autoSink);
    std::string child;
    if (reachesReady(autoSink)) {
        child = chosenChildFactory(autoSink);
    }
    gst_element_set_state(autoSink, GST_STATE_NULL);
    gst_object_unref(autoSink);
    // autoaudiosink falls back to a fake sink when nothing real answers.
    if (child.empty() || child == "fakesink" || child == "fakeaudiosink" || !sinkAnswers(child)) {
        return {};
    }
    return child;
}

// The elements of a stream's pipeline for an MP3 from a web address, besides the sink; made once
// and dropped, which loads their plugins and fills in their types.
constexpr const char* kStreamElements[] = {
    "uridecodebin", "souphttpsrc",    "queue2",         "typefind",     "decodebin",
    "id3demux",     "mpegaudioparse", "mpg123audiodec", "audioconvert", "audioresample"};

// Returns the sink that keeps the sound server's connection, or null.
GstElement* loadStreamElements(const std::string& sinkFactory) {
    for (const char* factory : kStreamElements) {
        if (GstElement* element = gst_element_factory_make(factory, nullptr)) {
            gst_object_unref(gst_object_ref_sink(element));
        }
    }
    GstElement* kept = nullptr;
    if (GstElement* sink = gst_element_factory_make(sinkFactory.c_str(), nullptr)) {
        gst_object_ref_sink(sink);
        // Every pulsesink of the process shares one connection to the sound server while any of
        // them is READY: keeping one spares each stream a connection of its own, opened on the
        // listener's time and closed when the stream is freed. Other sinks may hold the device
        // itself once READY, so only this one is kept.
        if (sinkFactory == "pulsesink" && reachesReady(sink)) {
            kept = sink;
        } else {
            gst_element_set_state(sink, GST_STATE_NULL);
            gst_object_unref(sink);
        }
    }
    // The type finders, which the stream's first bytes are shown to.
    if (GstPlugin* typeFinders = gst_plugin_load_by_name("typefindfunctions")) {
        gst_object_unref(typeFinders);
    }
    // What the HTTP source's first session asks GIO for: the proxy settings and the TLS backend,
    // each a module that GIO looks for and loads on first use. GIO comes with the HTTP source's
    // libraries; taken from there rather than linked, so that the start doesn't load it.
    if (void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL)) {
        for (const char* name : {"g_proxy_resolver_get_default", "g_tls_backend_get_default"}) {
            if (auto* getDefault = reinterpret_cast<void* (*)()>(dlsym(gio, name))) {
                getDefault();
            }
        }
        dlclose(gio);  // the HTTP source's libraries keep it loaded
    }
    return kept;
}

struct Stream {
    GstElement* pipeline = nullptr;
    std::shared_ptr<StreamEvents> events;
};

void destroy(Stream& stream) {
    gst_element_set_state(stream.pipeline, GST_STATE_NULL);
    gst_object_unref(stream.pipeline);
    stream.pipeline = nullptr;
}

// Silences the stream and ends its download, at once: the output is flushed, which leaves no
// streaming thread waiting on it, and then the decoder with its source stops, closing the
// connection. What takes time is tearing the output down, which is left to destroy() on a worker.
void silenceAndDisconnect(Stream& stream) {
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

}  // namespace

// GStreamer's registry, then the sink that answers; the first call in the process initialises.
std::string probeOutput() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    return findOutputSink();
}

struct AudioOutput::Impl {
    std::string sinkFactory;             // empty while no device is open
    std::future<std::string> probe;      // valid while prepareDevice()'s answer is not collected
    std::future<GstElement*> preparing;  // valid once prepare() has started; the kept sink
    // The streams and the handles: opens on workers add to them while the caller's thread plays.
    mutable std::mutex streamsMutex;
    std::map<StreamHandle, Stream> streams;
    StreamHandle lastHandle = 0;
    std::atomic<std::chrono::milliseconds::rep> openTimeoutMs{kDefaultOpenTimeout.count()};
    std::function<void(StreamHandle)> endListener;
    // Freed streams, silent and disconnected, whose output is torn down on a worker.
    std::list<std::future<void>> reapers;

    void reap(Stream stream) {
        reapers.remove_if([](const std::future<void>& reaper) {
            return reaper.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
        });
        try {
            reapers.push_back(
                std::async(std::launch::async, [stream]() mutable { destroy(stream); }));
        } catch (const std::system_error& error) {
            qCInfo(lcPlayback) << "a freed stream torn down here:" << error.what();
            destroy(stream);
        }
    }

    void waitForReapers() {
        for (auto& reaper : reapers) {
            reaper.wait();
        }
        reapers.clear();
    }

    // Under streamsMutex.
    StreamHandle newHandle() {
        do {
            ++lastHandle;
        } while (lastHandle == 0 || streams.contains(lastHandle));
        return lastHandle;
    }

    // The stream itself is only touched on the caller's thread, which alone removes streams.
    Stream* find(StreamHandle handle) {
        const std::lock_guard lock(streamsMutex);
        const auto it = streams.find(handle);
        return it == streams.end() ? nullptr : &it->second;
    }

    std::chrono::milliseconds openTimeout() const {
        return std::chrono::milliseconds{openTimeoutMs.load()};
    }
};

namespace {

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

// The address's decoder, linked to the output as soon as it finds audio. A pipeline of our own
// rather than playbin, which builds its output only once the stream's type is known: the sound
// server's stream was then set up after the first data had come, 14 ms more to every open.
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

// Connected and first audio decoded, or failed, within the open time-out; None when it prerolled.
OpenFailure preroll(Stream& stream, std::chrono::milliseconds openTimeout,
                    const std::atomic<bool>* giveUp) {
    // The caller's giving up is looked at this often while the server keeps us waiting.
    constexpr std::chrono::milliseconds kGiveUpCheck{20};
    const auto deadline = std::chrono::steady_clock::now() + openTimeout;
    const GstStateChangeReturn change = gst_element_set_state(stream.pipeline, GST_STATE_PAUSED);
    StreamEvents& events = *stream.events;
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
    {
        const std::lock_guard lock(events.mutex);
        audio = events.audio;
    }
    if (!audio) {
        qCInfo(lcPlayback) << "stream not opened: the answer holds no audio";
        return OpenFailure::NoAudio;
    }
    return OpenFailure::None;
}

}  // namespace

AudioOutput::AudioOutput() : impl_(std::make_unique<Impl>()) {}

AudioOutput::~AudioOutput() {
    releaseDevice();
}

void AudioOutput::prepareDevice() {
    if (!impl_->sinkFactory.empty() || impl_->probe.valid()) {
        return;
    }
    try {
        impl_->probe = std::async(std::launch::async, probeOutput);
    } catch (const std::system_error& error) {
        qCInfo(lcPlayback) << "the output is looked for when it is opened:" << error.what();
    }
}

bool AudioOutput::openDevice() {
    if (impl_->sinkFactory.empty()) {
        std::string found = impl_->probe.valid() ? impl_->probe.get() : probeOutput();
        const std::lock_guard lock(impl_->streamsMutex);
        impl_->sinkFactory = std::move(found);
        if (impl_->sinkFactory.empty()) {
            qCInfo(lcPlayback) << "no sound output answers (neither the sound server nor another"
                                  " real sink)";
        } else {
            qCInfo(lcPlayback) << "sound output through" << impl_->sinkFactory.c_str();
        }
    }
    return !impl_->sinkFactory.empty();
}

void AudioOutput::prepare() {
    if (impl_->sinkFactory.empty() || impl_->preparing.valid()) {
        return;
    }
    try {
        impl_->preparing = std::async(std::launch::async, loadStreamElements, impl_->sinkFactory);
    } catch (const std::system_error& error) {
        qCInfo(lcPlayback) << "GStreamer's plugins are loaded with the first stream:"
                           << error.what();
    }
}

void AudioOutput::releaseDevice() {
    if (impl_->preparing.valid()) {
        // GStreamer stays in use until the worker is done.
        if (GstElement* kept = impl_->preparing.get()) {
            gst_element_set_state(kept, GST_STATE_NULL);
            gst_object_unref(kept);
        }
    }
    if (impl_->probe.valid()) {
        impl_->probe.wait();  // GStreamer stays in use until the worker is done
        impl_->probe = {};
    }
    std::map<StreamHandle, Stream> streams;
    {
        const std::lock_guard lock(impl_->streamsMutex);
        streams.swap(impl_->streams);
        impl_->sinkFactory.clear();
    }
    for (auto& [handle, stream] : streams) {
        destroy(stream);
    }
    impl_->waitForReapers();
}

StreamHandle AudioOutput::openUrl(const std::string& url, OpenFailure* failure,
                                  const std::atomic<bool>* giveUp,
                                  std::optional<std::chrono::milliseconds> timeoutGiven) {
    OpenFailure ignored = OpenFailure::None;
    OpenFailure& why = failure != nullptr ? *failure : ignored;
    why = OpenFailure::None;
    const std::string address = escapeBeyondAscii(url);
    std::string sinkFactory;
    std::function<void(StreamHandle)> endListener;
    {
        const std::lock_guard lock(impl_->streamsMutex);
        sinkFactory = impl_->sinkFactory;
        endListener = impl_->endListener;
    }
    if (sinkFactory.empty()) {
        qCInfo(lcPlayback) << "stream not opened: no sound output";
        why = OpenFailure::NoOutput;
        return 0;
    }
    if (!isWebAddress(address)) {
        qCInfo(lcPlayback) << "stream not opened: not a web address:" << addressForLog(address);
        why = OpenFailure::NotWebAddress;
        return 0;
    }
    qCInfo(lcPlayback) << "opening" << addressForLog(address);
    const std::chrono::milliseconds timeout = timeoutGiven.value_or(impl_->openTimeout());
    Stream stream;
    stream.events = std::make_shared<StreamEvents>();
    stream.events->onEnded = std::move(endListener);
    stream.pipeline = makePipeline(address, sinkFactory, timeout, stream.events);
    if (stream.pipeline == nullptr) {
        qCInfo(lcPlayback)
            << "stream not opened: GStreamer's uridecodebin, audioconvert, audioresample or"
            << sinkFactory.c_str() << "is missing";
        why = OpenFailure::Other;
        return 0;
    }
    why = preroll(stream, timeout, giveUp);
    if (why != OpenFailure::None) {
        destroy(stream);
        return 0;
    }
    const std::lock_guard lock(impl_->streamsMutex);
    const StreamHandle handle = impl_->newHandle();
    {
        // From here on an end is news for the listener.
        const std::lock_guard eventsLock(stream.events->mutex);
        stream.events->handle = handle;
    }
    impl_->streams.emplace(handle, stream);
    return handle;
}

void AudioOutput::play(StreamHandle stream) {
    if (Stream* found = impl_->find(stream)) {
        gst_element_set_state(found->pipeline, GST_STATE_PLAYING);
    }
}

void AudioOutput::pause(StreamHandle stream) {
    if (Stream* found = impl_->find(stream)) {
        gst_element_set_state(found->pipeline, GST_STATE_PAUSED);
    }
}

void AudioOutput::free(StreamHandle stream) {
    Stream freed;
    {
        const std::lock_guard lock(impl_->streamsMutex);
        const auto it = impl_->streams.find(stream);
        if (it == impl_->streams.end()) {
            return;
        }
        freed = it->second;
        impl_->streams.erase(it);
    }
    silenceAndDisconnect(freed);
    impl_->reap(freed);
}

std::chrono::milliseconds AudioOutput::openTimeout() const {
    return impl_->openTimeout();
}

void AudioOutput::setOpenTimeout(std::chrono::milliseconds timeout) {
    impl_->openTimeoutMs = std::max(timeout, std::chrono::milliseconds{0}).count();
}

int AudioOutput::streamCount() const {
    const std::lock_guard lock(impl_->streamsMutex);
    return static_cast<int>(impl_->streams.size());
}

void AudioOutput::setEndListener(std::function<void(StreamHandle)> listener) {
    const std::lock_guard lock(impl_->streamsMutex);
    impl_->endListener = std::move(listener);
}

StreamStatus AudioOutput::status(StreamHandle stream) const {
    Stream* found = impl_->find(stream);
    if (found == nullptr) {
        return StreamStatus::None;
    }
    {
        std::lock_guard lock(found->events->mutex);
        if (found->events->ended) {
            return StreamStatus::Ended;
        }
    }
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(found->pipeline, &current, &pending, 0);
    const GstState target = pending == GST_STATE_VOID_PENDING ? current : pending;
    return target == GST_STATE_PLAYING ? StreamStatus::Playing : StreamStatus::Paused;
}

bool AudioOutput::isPlaying(StreamHandle stream) const {
    return status(stream) == StreamStatus::Playing;
}

}  // namespace playback
