// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/reader_speech.h"

#include <algorithm>
#include <cmath>

namespace {

// Measured on Orca's speech sink (tests/app/e2e_screen_reader.py), each rounded up a little.
// From the key to the end of its echo.
constexpr std::chrono::milliseconds kEnterEcho{550};
constexpr std::chrono::milliseconds kControlEcho{1000};
constexpr std::chrono::milliseconds kAltShiftEcho{750};
// Between one utterance and the next.
constexpr std::chrono::milliseconds kPause{400};
// A character of a result, its punctuation's pauses included: 56 to 72 ms in what was measured.
constexpr std::chrono::milliseconds kPerCharacter{68};

std::chrono::milliseconds echoOf(ReaderSpeech::Key key) {
    switch (key) {
        case ReaderSpeech::Key::Enter:
            return kEnterEcho;
        case ReaderSpeech::Key::Control:
            return kControlEcho;
        case ReaderSpeech::Key::AltShift:
            return kAltShiftEcho;
        case ReaderSpeech::Key::None:
            break;
    }
    return std::chrono::milliseconds{0};
}

std::chrono::milliseconds scaled(std::chrono::milliseconds duration, double pace) {
    return std::chrono::milliseconds{std::lround(static_cast<double>(duration.count()) * pace)};
}

}  // namespace

std::chrono::milliseconds speakingTime(const QString& text, double pace) {
    return scaled(kPause + kPerCharacter * text.size(), pace);
}

void ReaderSpeech::setPace(double pace) {
    // A settings file that names an absurd rate must not stop forecasts, nor make them wait.
    pace_ = std::clamp(pace, 0.1, 2.0);
}

void ReaderSpeech::keyPressed(Key key, Clock::time_point at) {
    quietAt_ = at + scaled(echoOf(key), pace_);
}

void ReaderSpeech::said(const QString& text, Clock::time_point at) {
    quietAt_ = std::min(std::max(quietAt_, at) + speakingTime(text, pace_), at + kLongestWait);
}
