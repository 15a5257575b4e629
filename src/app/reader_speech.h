// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>

// When a screen reader will have said what it was given, estimated, so that a forecast starts
// after its words rather than under them. Orca (43, its default voice and speed, with
// speech-dispatcher and espeak-ng) echoes each key the moment it is pressed, which cuts what it
// was saying; a result the window reports is queued after that, with a pause between the two.
// Plain logic on the caller's clock.
class ReaderSpeech final {
  public:
    using Clock = std::chrono::steady_clock;

    // The keys that start a command, each echoed in its own words.
    enum class Key {
        None,      // a command from no key: a media control, a mouse click
        Enter,     // "return"
        Control,   // a Ctrl shortcut: "левый control"
        AltShift,  // the system-wide hot key: "левый shift"
    };

    // Nothing is estimated to last longer than this after the last key or text given, whatever
    // its length: a forecast's wait has a bound.
    static constexpr std::chrono::milliseconds kLongestWait{5000};

    // How long the reader takes to speak, as a share of Orca's default rate (ScreenReader::pace):
    // every duration below is scaled by it, the bound aside.
    void setPace(double pace);
    void keyPressed(Key key, Clock::time_point at);
    void said(const QString& text, Clock::time_point at);
    // When the reader will be quiet again.
    Clock::time_point quietAt() const { return quietAt_; }

  private:
    Clock::time_point quietAt_;
    double pace_ = 1;
};

// How long the reader takes to say text after what it says before, at Orca's default rate times
// pace: the pause between the two, then the words.
std::chrono::milliseconds speakingTime(const QString& text, double pace = 1);
