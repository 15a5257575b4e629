// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace platform {

// The desktop's event sounds that the program plays as cues.
enum class Cue {
    HotKey,      // a system-wide hot key was pressed: the desktop's default beep
    FailedOpen,  // a forecast did not open: the desktop's error sound
};

// Plays a cue without waiting for it to end. Best effort: a cue that can't be played is only
// logged.
class EventSounds {
  public:
    EventSounds() = default;
    virtual ~EventSounds() = default;
    EventSounds(const EventSounds&) = delete;
    EventSounds& operator=(const EventSounds&) = delete;

    virtual void play(Cue cue) = 0;
};

// The sound theme through the sound server, with the display's bell where no sound answers.
std::unique_ptr<EventSounds> createEventSounds();

}  // namespace platform
