// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// A command that shows boxes runs once at a time: the same command coming again while one of its
// boxes is open (a held key, a media key, a script) is dropped, not stacked behind it. Held for
// the command's run; entered() is false for the arrival that is dropped.
class OnceAtATime final {
  public:
    explicit OnceAtATime(bool& running) : running_(running), entered_(!running) { running_ = true; }
    ~OnceAtATime() {
        if (entered_) {
            running_ = false;
        }
    }
    Q_DISABLE_COPY_MOVE(OnceAtATime)

    bool entered() const { return entered_; }

  private:
    bool& running_;
    bool entered_;
};
