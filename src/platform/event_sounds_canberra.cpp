// SPDX-License-Identifier: GPL-3.0-or-later
#include <canberra.h>
#include <dlfcn.h>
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

// libcanberra, loaded with the first cue: most runs play none, and loading it with the program
// would cost every start the time of mapping it and the libraries it brings.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_strerror) strerror = nullptr;

    // Null when the library or one of its functions is missing (the reason is logged).
    static const Canberra* load() {
        static const Canberra loaded = [] {
            Canberra library;
            void* handle = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                qCInfo(lcPlatform) << "no event sounds:" << dlerror();
                return library;
            }
            // Kept loaded for the rest of the run: its sound server thread may still play.
            library.create = reinterpret_cast<decltype(create)>(dlsym(handle, "ca_context_create"));
            library.destroy =
                reinterpret_cast<decltype(destroy)>(dlsym(handle, "ca_context_destroy"));
            library.changeProps =
                reinterpret_cast<decltype(changeProps)>(dlsym(handle, "ca_context_change_props"));
            library.play = reinterpret_cast<decltype(play)>(dlsym(handle, "ca_context_play"));
            library.strerror = reinterpret_cast<decltype(strerror)>(dlsym(handle, "ca_strerror"));
            if (!library.isComplete()) {
                qCInfo(lcPlatform) << "no event sounds: libcanberra lacks a function";
            }
            return library;
        }();
        return loaded.isComplete() ? &loaded : nullptr;
    }

  private:
    bool isComplete() const {
        return create != nullptr && destroy != nullptr && changeProps != nullptr &&
               play != nullptr && strerror != nullptr;
    }
};

// Event sounds of the freedesktop sound theme through libcanberra.
class CanberraSounds final : public EventSounds {
  public:
    CanberraSounds() = default;

    ~CanberraSounds() override {
        if (context_ != nullptr) {
            library_->destroy(context_);
        }
    }

    void play(Cue cue) override {
        const ThemeSound sound = themeSoundOf(cue);
        // The context outlives the call, so the sound is not cut off when this returns.
        if (hasContext()) {
            const int error = library_->play(context_, 0, CA_PROP_EVENT_ID, sound.id,
                                             CA_PROP_EVENT_DESCRIPTION, sound.description, nullptr);
            if (error == CA_SUCCESS) {
                return;
            }
            qCInfo(lcPlatform) << "event sound" << sound.id
                               << "not played:" << library_->strerror(error);
        }
        ringBell();
    }

  private:
    // Made with the first cue; false when there is none to be had.
    bool hasContext() {
        if (context_ != nullptr || triedContext_) {
            return context_ != nullptr;
        }
        triedContext_ = true;
        library_ = Canberra::load();
        if (library_ == nullptr) {
            return false;
        }
        if (const int error = library_->create(&context_); error != CA_SUCCESS) {
            qCInfo(lcPlatform) << "no event sounds:" << library_->strerror(error);
            context_ = nullptr;
            return false;
        }
        library_->changeProps(context_, CA_PROP_APPLICATION_NAME, "Brisolt", nullptr);
        return true;
    }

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

    const Canberra* library_ = nullptr;
    ca_context* context_ = nullptr;
    bool triedContext_ = false;
};

}  // namespace

std::unique_ptr<EventSounds> createEventSounds() {
    return std::make_unique<CanberraSounds>();
}

}  // namespace platform
