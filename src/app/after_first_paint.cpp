// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/after_first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Filters the window's events until its first paint, then queues the work on the event loop and
// removes itself. The window is its parent, so a window that is never painted still frees it.
class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            // Once the paint is done and on its way to the screen.
            QTimer::singleShot(0, window_, std::move(work_));
            // Deferred, because this object's own eventFilter() is still running; the false below
            // lets the paint go on to the window.
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* window_;
    std::function<void()> work_;
};

}  // namespace

void afterFirstPaint(QWidget* window, std::function<void()> work) {
    new FirstPaintWatch(window, std::move(work));
}
