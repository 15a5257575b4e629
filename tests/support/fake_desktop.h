// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringList>
#include <memory>
#include <set>

#include "app/unit1.h"
#include "platform/event_sounds.h"
#include "platform/hotkeys.h"
#include "platform/media_controls.h"
#include "platform/screen_reader.h"

// Stand-ins for the desktop's services, for offscreen tests of what the window does with them.
// Both write into one journal, so that a test sees what came in which order.

class FakeHotKeys final : public platform::HotKeys {
  public:
    // Registrations of the ids in refused fail.
    FakeHotKeys(std::shared_ptr<QStringList> journal, std::set<int> refused);

    bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    void unregisterHotKey(int id) override;

    // Reports a press of id through the event loop, as a real backend does.
    void press(int id);
    QList<int> registered() const { return registered_; }

  private:
    std::shared_ptr<QStringList> journal_;
    std::set<int> refused_;
    QList<int> registered_;
};

class FakeEventSounds final : public platform::EventSounds {
  public:
    explicit FakeEventSounds(std::shared_ptr<QStringList> journal);
    // Writes "cue N" into the journal.
    void play(platform::Cue cue) override;

  private:
    std::shared_ptr<QStringList> journal_;
};

// Keeps what the window shows the desktop's media controls.
class FakeMediaControls final : public platform::MediaControls {
  public:
    void setPlayback(Status status, const Track& track) override;
    // Asks the window, through the event loop, as a desktop does.
    void request(Command command);

    Status status = Status::Stopped;
    Track track;
};

// A screen reader that runs while the test says so.
class FakeScreenReader final : public platform::ScreenReader {
  public:
    bool isRunning() override { return running; }

    bool running = false;
};

// Services made of the stand-ins, which stay reachable for the test.
struct FakeDesktop {
    explicit FakeDesktop(std::set<int> refusedHotKeys = {});
    DesktopServices services();

    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    FakeHotKeys* hotKeys = nullptr;      // owned by the window once services() was passed to it
    FakeMediaControls* media = nullptr;  // likewise
    FakeScreenReader* screenReader = nullptr;  // likewise
    std::set<int> refused;
};
