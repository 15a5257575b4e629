// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/output_probe.h"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

namespace playback {
namespace {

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

// The elements of a stream's pipelines for an MP3 from a web address, besides the sink.
constexpr const char* kStreamElements[] = {
    "uridecodebin", "souphttpsrc",    "queue2",         "typefind",     "decodebin",
    "id3demux",     "mpegaudioparse", "mpg123audiodec", "audioconvert", "capsfilter",
    "appsink",      "appsrc",         "scaletempo",     "audioresample"};

}  // namespace

std::string probeOutput() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    return findOutputSink();
}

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
    // What the HTTP source's first session asks GIO for: the proxy settings, the TLS backend (each
    // a module that GIO looks for and loads on first use) and the backend's certificate
    // authorities, which every session reads in when it starts, https or not (the system's bundle,
    // parsed in about 10 ms, once). GIO comes with the HTTP source's libraries; taken from there
    // rather than linked, so that the start doesn't load it.
    if (void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL)) {
        if (auto* proxies =
                reinterpret_cast<void* (*)()>(dlsym(gio, "g_proxy_resolver_get_default"))) {
            proxies();
        }
        auto* tls = reinterpret_cast<void* (*)()>(dlsym(gio, "g_tls_backend_get_default"));
        auto* authorities =
            reinterpret_cast<void* (*)(void*)>(dlsym(gio, "g_tls_backend_get_default_database"));
        if (void* backend = tls != nullptr ? tls() : nullptr; backend != nullptr && authorities) {
            if (void* database = authorities(backend)) {
                g_object_unref(database);  // the backend keeps it for the sessions
            }
        }
        dlclose(gio);  // the HTTP source's libraries keep it loaded
    }
    // The name service's modules and files, which the first connection's look-ups load.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", "http", &hints, &found) == 0) {
        freeaddrinfo(found);
    }
    // ORC's memset, which the sink's ring buffer first clears with: compiled on its first call,
    // by the first stream otherwise. ORC comes with GStreamer's audio library, which the plugins
    // above have loaded.
    if (void* orc = dlopen("liborc-0.4.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        if (auto* orcMemset =
                reinterpret_cast<void (*)(void*, int, int)>(dlsym(orc, "orc_memset"))) {
            unsigned char bytes[64];
            orcMemset(bytes, 0, sizeof bytes);
        }
        dlclose(orc);
    }
    return kept;
}

void releaseKeptSink(GstElement* sink) {
    if (sink != nullptr) {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
}

}  // namespace playback
