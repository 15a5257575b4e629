// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_desktop.h"

#include <QMetaObject>

// Stands in for the desktop in both directions: it records what the window asks for and lets a
// test raise hot keys and media commands. Those two are queued, so their signals go out only once
// the event loop runs.
FakeHotKeys::FakeHotKeys(std::shared_ptr<QStringList> journal, std::set<int> refused)
    : journal_(std::move(journal)), refused_(std::move(refused)) {}

bool FakeHotKeys::registerHotKey(int id, Qt::KeyboardModifiers, Qt::Key) {
    if (refused_.count(id) != 0) {
        setErrorString(QStringLiteral("refused by the test"));
        return false;
    }
    // Reached only by accepted ids, so registered() never lists a refused one.
    registered_.append(id);
    return true;
}

void FakeHotKeys::unregisterHotKey(int id) {
    // Drops every entry of id, even if registered twice; an unknown id changes nothing.
    registered_.removeAll(id);
}

void FakeHotKeys::press(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { Q_EMIT activated(id); }, Qt::QueuedConnection);
}

FakeEventSounds::FakeEventSounds(std::shared_ptr<QStringList> journal)
    : journal_(std::move(journal)) {}

void FakeEventSounds::play(platform::Cue cue) {
    journal_->append(QStringLiteral("cue %1").arg(static_cast<int>(cue)));
}

void FakeMediaControls::setPlayback(Status now, const Track& shown) {
    status = now;
    track = shown;
}

void FakeMediaControls::request(Command command) {
    QMetaObject::invokeMethod(
        this, [this, command] { Q_EMIT requested(command); }, Qt::QueuedConnection);
}

FakeDesktop::FakeDesktop(std::set<int> refusedHotKeys) : refused(std::move(refusedHotKeys)) {}

DesktopServices FakeDesktop::services() {
    auto keys = std::make_unique<FakeHotKeys>(journal, refused);
    hotKeys = keys.get();
    auto controls = std::make_unique<FakeMediaControls>();
    media = controls.get();
    auto reader = std::make_unique<FakeScreenReader>();
    screenReader = reader.get();
    return {std::move(keys), std::make_unique<FakeEventSounds>(journal), std::move(controls),
            std::move(reader)};
}
