// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "x_session.h"

class MonitorRecorder;

// The program, started as a user starts it, in a folder of its own whose catalogue holds one
// locality with the forecast at url, remembered as chosen; ready once its window is shown and has
// the keyboard focus.
class RunningProgram final {
  public:
    RunningProgram(XSession& x, const std::string& url);
    // The same with the folder filled by fill (given the folder's path; false when it failed).
    RunningProgram(XSession& x, const std::function<bool(const QString&)>& fill);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool isReady() const { return ready_; }
    qint64 pid() const { return process_.processId(); }
    xcb_window_t window() const { return window_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Closes window (the main window) as the window manager's close button does and waits for
    // the end; how the program ended, e.g. "exit code 0", "killed by signal 11", "still running".
    QString close(XSession& x, xcb_window_t window, std::chrono::milliseconds within);
    // How it ended, once it has; empty while it runs.
    QString exitDescription();

  private:
    QTemporaryDir folder_;
    QProcess process_;
    xcb_window_t window_ = 0;
    bool ready_ = false;
};

// The null sink renders ahead of time, so the monitor may date a sound a little before the
// request that made it: it is looked for from this long before.
inline constexpr std::chrono::milliseconds kMonitorLead{50};
// How long a request's sound is waited for.
inline constexpr std::chrono::seconds kHearWithin{10};

// Puts forecast.mp3 into site: text spoken, then silenceAfter of silence; false when the tools
// fail.
bool makeForecastSite(const QTemporaryDir& site, const QString& text,
                      std::chrono::milliseconds silenceAfter = std::chrono::milliseconds{0});

// The program playing the forecast at url: Enter typed into its window (XTEST) to the first loud
// sample on the monitor, rounds times, F2 after each; prepare (when given) before each round,
// outside the measured time. Appends the seconds of each round heard and counts the others in
// misses. False, with the reason on standard error, when the window never had the focus, prepare
// failed, the monitor never fell silent or nothing was heard at all.
bool measureFirstSounds(XSession& x, const MonitorRecorder& monitor, const std::string& url,
                        int rounds, std::vector<double>& seconds, int& misses,
                        const std::function<bool()>& prepare = {});
