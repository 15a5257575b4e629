// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "app/unit1.h"
#include "support/forecast_server.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/program_folder.h"

// What the end-to-end tests of the live main window share: the loopback server that serves the
// forecasts, the recorder of the null sink's monitor, a program folder with its catalogue, the
// box watcher and the window itself. A test class derives from it after QObject and calls these
// from initTestCase(), init() and cleanup(). Each step says whether it worked, with the reason in
// the test's log: check it (QVERIFY), so that a fixture that failed stops its test.
class LiveWindow {
  protected:
    LiveWindow();
    ~LiveWindow();
    Q_DISABLE_COPY_MOVE(LiveWindow)

    // A locality of the catalogue, whose playlist plays a file that the server serves.
    struct Playlist {
        QString country;
        QString locality;
        QString served;  // the name the server serves it under, e.g. "moscow_0.mp3"
    };

    // The loopback server, running and serving nothing yet.
    [[nodiscard]] bool startServer();
    // The recorder of the null sink's monitor, recording.
    [[nodiscard]] bool startMonitor();
    // A fresh program folder, the working directory, whose catalogue holds these playlists.
    [[nodiscard]] bool makeProgramFolder(const QList<Playlist>& playlists);
    // The box watcher, then the main window with this session's services, shown and active. The
    // boxes of the start stay recorded.
    [[nodiscard]] bool startWindow();
    // The window, the watcher and the program folder, in that order.
    void closeWindow();

    // Whether the window's current forecast is playing.
    bool playing();
    // Waits until a forecast that opens has opened or failed; whether it has.
    bool settled();

    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<MonitorRecorder> monitor_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;
    std::unique_ptr<TForm1> form_;
};
