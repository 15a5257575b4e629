// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/live_window.h"

#include <QTest>

#include "support/player_state.h"

// Builds what a window test needs in steps, each held by a unique_ptr and each returning false
// after a warning. startServer() has to come before makeProgramFolder(), which asks the server for
// the playlists, and startWindow() before playing() and settled(), which use the window's player.
// closeWindow() leaves the server and the monitor running for the next window.
LiveWindow::LiveWindow() = default;

LiveWindow::~LiveWindow() {
    closeWindow();
}

bool LiveWindow::startServer() {
    server_ = std::make_unique<ForecastServer>();
    if (!server_->isRunning()) {
        qWarning("the forecast server did not start: %s", qPrintable(server_->errorString()));
        return false;
    }
    return true;
}

bool LiveWindow::startMonitor() {
    monitor_ = std::make_unique<MonitorRecorder>();
    if (!monitor_->isRecording()) {
        qWarning("the monitor is not recording: %s", qPrintable(monitor_->errorString()));
        return false;
    }
    return true;
}

bool LiveWindow::makeProgramFolder(const QList<Playlist>& playlists) {
    folder_ = std::make_unique<ProgramFolder>();
    if (!folder_->isValid()) {
        qWarning("no program folder could be made");
        return false;
    }
    for (const Playlist& playlist : playlists) {
        if (!folder_->addPlaylist(playlist.country, playlist.locality,
                                  server_->playlistFor(playlist.served))) {
            qWarning("no playlist for %s", qPrintable(playlist.locality));
            return false;
        }
    }
    return true;
}

bool LiveWindow::startWindow() {
    // Made before the window, so that it is there for boxes that open during the start.
    watcher_ = std::make_unique<ModalWatcher>();
    form_ = std::make_unique<TForm1>(DesktopServices::ofThisSession());
    form_->show();
    if (!QTest::qWaitForWindowActive(form_.get())) {
        qWarning("the main window never became active");
        return false;
    }
    return true;
}

// Takes things down in the reverse of the order they were made. Resetting an empty pointer does
// nothing, so cleanup() and the destructor can both call this.
void LiveWindow::closeWindow() {
    form_.reset();
    watcher_.reset();
    folder_.reset();
}

bool LiveWindow::playing() {
    return playerPlaying(form_->player());
}

bool LiveWindow::settled() {
    return playerSettled(form_->player());
}
