// SPDX-License-Identifier: GPL-3.0-or-later
#include <canberra.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

#include "platform/event_sounds.h"
#include "platform/log.h"

namespace platform {
namespace {

struct ThemeSound {
    const char* id;           // the event's name in the freedesktop sound theme
    const char* description;  // for the sound server's own list of what plays
};

ThemeSound themeSoundOf(Cue cue) {
    switch (cue) {
        case Cue::HotKey:
            break;
        case Cue::FailedOpen:
            return {"dialog-error", "Forecast not opened"};
    }
    return {"bell", "Hot key"};
}

// Event sounds of the freedesktop sound theme through libcanberra.
class CanberraSounds final : public EventSounds {
  public:
    CanberraSounds() {
        if (const int error = ca_context_create(&context_); error != CA_SUCCESS) {
            qCInfo(lcPlatform) << "no event sounds:" << ca_strerror(error);
            context_ = nullptr;
            return;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Brisolt", nullptr);
    }

    ~CanberraSounds() override {
        if (context_ != nullptr) {
            ca_context_destroy(context_);
        }
    }

    void play(Cue cue) override {
        const ThemeSound sound = themeSoundOf(cue);
        // The context outlives the call, so the sound is not cut off when this returns.
        if (context_ != nullptr) {
            const int error =
                ca_context_play(context_, 0, CA_PROP_EVENT_ID, sound.id, CA_PROP_EVENT_DESCRIPTION,
                                sound.description, nullptr);
            if (error == CA_SUCCESS) {
                return;
            }
            qCInfo(lcPlatform) << "event sound" << sound.id << "not played:" << ca_strerror(error);
        }
        ringBell();
    }

  private:
    // The display's own bell, where the sound server can't play the theme's sound.
    static void ringBell() {
        const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) {
            qCInfo(lcPlatform) << "no bell either: not on an X server";
            return;
        }
        xcb_bell(x11->connection(), 0);
        xcb_flush(x11->connection());
    }

    ca_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<EventSounds> createEventSounds() {
    return std::make_unique<CanberraSounds>();
}

}  // namespace platform
