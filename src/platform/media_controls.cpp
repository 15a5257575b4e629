// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media_controls.h"

#include "platform/log.h"

namespace platform {

// Chooses between the session bus controls and a silent substitute, so the caller gets a usable
// object either way, and holds the base class's defaults: news of rates and seeks is dropped
// unless a subclass overrides them.
std::unique_ptr<MediaControls> createMprisControls();  // media_controls_mpris.cpp

namespace {

// Where the desktop has no media controls: the program works as before.
class NoMediaControls final : public MediaControls {
  public:
    void setPlayback(Status, const Track&) override {}
};

}  // namespace

MediaControls::MediaControls(QObject* parent) : QObject(parent) {}

MediaControls::~MediaControls() = default;

void MediaControls::setRate(double, double, double) {}

void MediaControls::seeked(qint64) {}

void MediaControls::setPositionReader(std::function<qint64()> reader) {
    positionReader_ = std::move(reader);
}

qint64 MediaControls::position() const {
    // Until a reader is set the answer is 0; calling an empty std::function would throw.
    return positionReader_ ? positionReader_() : 0;
}

std::unique_ptr<MediaControls> createMediaControls() {
    if (auto controls = createMprisControls()) {
        return controls;
    }
    return std::make_unique<NoMediaControls>();
}

}  // namespace platform
