#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <string>

#include "x_session.h"

// The program, started as a user starts it, in a folder of its own whose catalogue holds one
// locality with the forecast at url, remembered as chosen; ready once its window is shown and has
// the keyboard focus.
class RunningProgram final {
  public:
    RunningProgram(XSession& x, const std::string& url);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool isReady() const { return ready_; }
    qint64 pid() const { return process_.processId(); }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    bool ready_ = false;
};

// Puts forecast.mp3 into site: text spoken, then silenceAfter of silence; false when the tools
// fail.
bool makeForecastSite(const QTemporaryDir& site, const QString& text,
                      std::chrono::milliseconds silenceAfter = std::chrono::milliseconds{0});
