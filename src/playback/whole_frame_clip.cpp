// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/whole_frame_clip.h"

#include <gst/audio/gstaudiometa.h>

#include <cstring>

namespace playback {

namespace {

// The clipping meta's type, looked up by name: it is registered by GStreamer's audio library,
// which the parser's plugin loads; linked here, the program's start would load it as well.
GType clippingMetaType() {
    static const GType type = g_type_from_name("GstAudioClippingMetaAPI");
    return type;
}

// The parser gives a frame that is clipped whole no duration.
GstPadProbeReturn moveWholeStartClip(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer /*data*/) {
    const GType type = clippingMetaType();
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const auto* clip =
        type == 0 ? nullptr
                  : reinterpret_cast<GstAudioClippingMeta*>(gst_buffer_get_meta(buffer, type));
    if (clip == nullptr || clip->format != GST_FORMAT_DEFAULT || clip->start == 0 ||
        clip->end != 0 || GST_BUFFER_DURATION(buffer) != 0) {
        return GST_PAD_PROBE_OK;
    }
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    if (auto* writable =
            reinterpret_cast<GstAudioClippingMeta*>(gst_buffer_get_meta(buffer, type))) {
        writable->end = writable->start;
        writable->start = 0;
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

void watchWholeFrameClips(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr || std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)),
                                          "mpegaudioparse") != 0) {
        return;
    }
    if (GstPad* output = gst_element_get_static_pad(element, "src")) {
        gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_BUFFER, moveWholeStartClip, nullptr, nullptr);
        gst_object_unref(output);
    }
}

}  // namespace playback
