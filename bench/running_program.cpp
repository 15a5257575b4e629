// SPDX-License-Identifier: GPL-3.0-or-later
#include "running_program.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "support/forecast_mp3.h"
#include "support/monitor_recorder.h"

using namespace std::chrono_literals;

namespace {

// Runs the program in a temporary folder and times how long a key press takes to become sound. The
// constructors fill the folder, start the process there and wait for its window and the focus;
// measureFirstSounds then repeats rounds of silence, Return, first loud sample and F2.
// RunningProgram owns both folder and process, and its destructor ends the process before the
// folder is removed.
constexpr std::uint32_t kKeyReturn = 0xff0d;
constexpr std::uint32_t kKeyF2 = 0xffbf;

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace

// The lambda may hold url by reference because fill is called only during construction.
RunningProgram::RunningProgram(XSession& x, const std::string& url)
    : RunningProgram(x, [&url](const QString& folder) {
          const QString country = folder + QStringLiteral("/data/Россия");
          // mkpath comes first: it also creates data, and writeFile opens files without creating
          // their folders.
          return QDir().mkpath(country) &&
                 writeFile(country + QStringLiteral("/Москва.m3u"),
                           QByteArray::fromStdString(url + '\n')) &&
                 writeFile(folder + QStringLiteral("/data/setings.ini"),
                           "[FORM1]\nlistbox1ItemIndex=0\nlistbox2ItemIndex=0\n");
      }) {}

// Every early return leaves ready_ false, so callers check isReady() before using the window.
RunningProgram::RunningProgram(XSession& x, const std::function<bool(const QString&)>& fill) {
    if (!folder_.isValid() || !fill(folder_.path())) {
        return;
    }
    process_.setWorkingDirectory(folder_.path());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    x.drain();
    process_.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
    if (!process_.waitForStarted(10000)) {
        return;
    }
    const auto mapped = x.waitForMapped(process_.processId(), 30s);
    // 0 stands for no window, and close() sends no request for it.
    window_ = mapped ? mapped->window : 0;
    // The window manager gives a new window the focus; on a busy machine it may not get to it.
    ready_ = mapped && (x.waitForFocus(mapped->window, 5s) ||
                        (x.giveFocus(mapped->window), x.waitForFocus(mapped->window, 5s)));
    // Qt hands the focus on to the country list once the window is active.
    QThread::msleep(300);
}

QString RunningProgram::close(XSession& x, xcb_window_t window, std::chrono::milliseconds within) {
    if (process_.state() != QProcess::NotRunning && window != 0) {
        x.closeWindow(window);
        process_.waitForFinished(static_cast<int>(within.count()));
    }
    const QString ended = exitDescription();
    // An empty description means the process outlasted the wait.
    return ended.isEmpty() ? QStringLiteral("still running") : ended;
}

QString RunningProgram::exitDescription() {
    // QProcess learns of an exit only while it handles events or waits, so the zero wait picks up
    // one that has already happened without blocking.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(0)) {
        return {};
    }
    return process_.exitStatus() == QProcess::NormalExit
               ? QStringLiteral("exit code %1").arg(process_.exitCode())
               : QStringLiteral("killed by signal %1").arg(process_.exitCode());
}

RunningProgram::~RunningProgram() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    // A polite request first, then a kill if five seconds were not enough.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool makeForecastSite(const QTemporaryDir& site, const QString& text,
                      std::chrono::milliseconds silenceAfter) {
    const QString fixture = forecastMp3(text, silenceAfter);
    // QFile::copy does not overwrite, so a site that already holds forecast.mp3 makes this fail.
    return site.isValid() && !fixture.isEmpty() &&
           QFile::copy(fixture, site.filePath(QStringLiteral("forecast.mp3")));
}

bool measureFirstSounds(XSession& x, const MonitorRecorder& monitor, const std::string& url,
                        int rounds, std::vector<double>& seconds, int& misses,
                        const std::function<bool()>& prepare) {
    RunningProgram program(x, url);
    if (!program.isReady()) {
        std::fprintf(stderr, "the program's window never had the focus\n");
        return false;
    }
    // The caller's vector may already hold results, so success is judged by growth: with 5 entries
    // before, a sixth is needed.
    const std::size_t before = seconds.size();
    for (int round = 0; round < rounds; ++round) {
        if (prepare && !prepare()) {
            std::fprintf(stderr, "the round could not be prepared\n");
            return false;
        }
        // Without this silence the tail of the previous round could be taken for this round's
        // sound.
        if (!monitor.waitForSilence(300ms, 15s)) {
            std::fprintf(stderr, "the monitor never fell silent\n");
            return false;
        }
        const auto asked = MonitorRecorder::Clock::now();
        x.pressKey(kKeyReturn);
        // The search starts 50 ms before the key press, so a sound dated 20 ms early is still
        // found and recorded as -0.02 s.
        const auto heard = monitor.firstLoudAfter(asked - kMonitorLead, kHearWithin);
        x.pressKey(kKeyF2);
        if (heard) {
            seconds.push_back(std::chrono::duration<double>(*heard - asked).count());
        } else {
            // A miss does not end the run: F2 has been sent as after a heard round, and the next
            // one starts from silence again.
            ++misses;
        }
    }
    return seconds.size() > before;
}
