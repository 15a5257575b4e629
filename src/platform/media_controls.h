// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// The desktop's controls for players (panel widgets, media keys, playerctl): they show what the
// program plays and ask it to play, pause, stop, seek or show its window.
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
    // The speed the track plays at, times its own, and the slowest and fastest there are.
    virtual void setRate(double rate, double slowest, double fastest);
    // The track went to positionUs (microseconds from its start) at once: a seek.
    virtual void seeked(qint64 positionUs);
    // Where the track is when the desktop asks, in microseconds from its start.
    void setPositionReader(std::function<qint64()> reader);
    qint64 position() const;

  Q_SIGNALS:
    // Delivered through the event loop after the desktop has had its answer, so a handler may
    // open a modal box.
    void requested(platform::MediaControls::Command command);
    // Likewise: a seek by offsetUs microseconds (back when negative), and one to positionUs in
    // the track that plays.
    void seekRequested(qint64 offsetUs);
    void positionRequested(qint64 positionUs);

  private:
    std::function<qint64()> positionReader_;
};

// MPRIS on the session bus; where there is none, controls that nobody sees.
std::unique_ptr<MediaControls> createMediaControls();

}  // namespace platform
