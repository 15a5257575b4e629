// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace platform {

// The desktop's controls for players (panel widgets, media keys, playerctl): they show what the
// program plays and ask it to play, pause, stop or show its window.
class MediaControls : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaControls)

  public:
    enum class Status { Stopped, Playing, Paused };
    enum class Command { Play, Pause, Stop, Raise };
    Q_ENUM(Command)

    // What plays; number 0 for nothing.
    struct Track {
        unsigned number = 0;  // tells one forecast from the next
        QString title;
        QString artist;
    };

    explicit MediaControls(QObject* parent = nullptr);
    ~MediaControls() override;

    virtual void setPlayback(Status status, const Track& track) = 0;

  Q_SIGNALS:
    // Delivered through the event loop after the desktop has had its answer, so a handler may
    // open a modal box.
    void requested(platform::MediaControls::Command command);
};

// MPRIS on the session bus; where there is none, controls that nobody sees.
std::unique_ptr<MediaControls> createMediaControls();

}  // namespace platform
