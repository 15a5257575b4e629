// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <memory>

namespace platform {

// One running copy of the program in a session, over the session bus (so on X11 and Wayland
// alike): the first start holds a name of its own there, the application's id, with the
// standard org.freedesktop.Application interface; a later start asks that copy to show its
// window, and ends.
class RunningCopy final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningCopy)

  public:
    RunningCopy();
    ~RunningCopy() override;

    // The copy of this process, the session's first; none when another copy runs and has been
    // asked to show its window. Without a session bus, every copy is the first.
    static std::unique_ptr<RunningCopy> claim();

  Q_SIGNALS:
    // Another start asked this copy to show its window. Delivered through the event loop.
    void activated();
};

}  // namespace platform
