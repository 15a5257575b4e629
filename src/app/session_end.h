// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// The ways the desktop ends the program other than closing its window: SIGTERM, SIGHUP and
// SIGINT (a logout, a closed terminal, Ctrl+C), and the loss of the X display, after which Qt
// calls exit(). Each runs the store given, as closing the window does, and the program ends even
// when storing fails: nobody is there to answer a box, so the reason goes to the log.
class SessionEnd final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionEnd)

  public:
    // One at a time; the signals' own handlers are restored when it goes.
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

    // What to store at the end; none (the default) once the program ends by itself.
    void setStore(std::function<void()> store);
    // A signal came; the event loops have been told to end.
    bool requested() const { return requested_; }
    // Runs the store once, logging why it failed.
    void store(const char* why);

  private:
    void readSignals();

    std::function<void()> store_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool requested_ = false;
};
