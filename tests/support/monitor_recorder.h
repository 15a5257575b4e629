// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Records what the null sink plays, from its monitor (parec, 48 kHz mono, 16 bit), on a thread
// of its own, so the test thread may block meanwhile. Times are on std::chrono::steady_clock,
// the monotonic clock that the test and the forecast server's log use.
class MonitorRecorder final {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;
    static constexpr Clock::duration kWindow = std::chrono::milliseconds{50};
    // A 50 ms window at or above this RMS is loud; the null sink plays digital zero otherwise.
    static constexpr double kLoudRms = 300;

    struct Window {
        Clock::time_point start;
        double rms;
    };

    // Starts recording and waits for the first samples; check isRecording().
    MonitorRecorder();
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool isRecording() const;
    QString errorString() const;

    // The RMS of every window that starts in [from, to), once the recording has reached to
    // (waiting for it at most a few seconds).
    QList<Window> windows(Clock::time_point from, Clock::time_point to) const;
    // Whether a loud window starts in [from, to).
    bool soundBetween(Clock::time_point from, Clock::time_point to) const;
    // The first loud moment at or after from: the first sample of at least kLoudRms in or just
    // before the first loud window. Waits for it at most within.
    std::optional<Clock::time_point> firstLoudAfter(Clock::time_point from,
                                                    Clock::duration within) const;
    // The samples of [from, to), once the recording has reached to.
    std::vector<qint16> samples(Clock::time_point from, Clock::time_point to) const;
    // The frequency of the tone heard in [from, to), in Hz: the median of the periods between its
    // rising zero crossings; 0 where fewer than three of them are heard.
    double frequencyBetween(Clock::time_point from, Clock::time_point to) const;
    // Waits until the monitor has been silent for quiet, at most within; false when it never was.
    bool waitForSilence(Clock::duration quiet, Clock::duration within) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
