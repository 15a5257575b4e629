// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>

// The audio path's floor: a stream to the sound server held open (pacat, its default sink, 10 ms
// of latency as the monitor's recorder asks), idle until a loud tone is written to it at the
// moment of a request. What it takes to be heard on the null sink's monitor is what any player
// takes at least once its first samples are decoded; the monitor may date it a little before the
// write (the null sink renders ahead of time), which every row shares.
class OpenStreamFloor final {
  public:
    OpenStreamFloor();
    ~OpenStreamFloor();
    OpenStreamFloor(const OpenStreamFloor&) = delete;
    OpenStreamFloor& operator=(const OpenStreamFloor&) = delete;

    bool isOpen() const;
    QString errorString() const { return pacat_.errorString(); }
    // 100 ms of a loud tone, now.
    void sound();

  private:
    QProcess pacat_;
};
