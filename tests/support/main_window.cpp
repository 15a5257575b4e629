// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/main_window.h"

#include <QTest>
#include <chrono>

#include "support/modal_watcher.h"
#include "support/type_ahead.h"

// Brings up the main window for a test and drives it by keys, giving up with a warning when a step
// fails. startMainWindow() and showChoosing() hand over the window, or null; the second also
// chooses a country and a locality. giveForecastCommand() then types into the locality list and
// returns the time of the command, from which heardSince() listens.
std::unique_ptr<TForm1> startMainWindow(ModalWatcher& watcher, DesktopServices services) {
    auto form = std::make_unique<TForm1>(std::move(services));
    form->show();
    form->activateWindow();
    // The sound device is asked for once the window has painted itself; its box belongs to the
    // start, too, and gives the focus back to the window when it closes.
    if (!QTest::qWaitFor([&form] { return form->soundDeviceAsked(); }, 10000)) {
        qWarning("the main window never asked for the sound device");
        return nullptr;
    }
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("the main window never became active");
        return nullptr;
    }
    watcher.clear();
    return form;
}

std::unique_ptr<TForm1> showChoosing(const ModalWatcher& watcher, const QString& country,
                                     const QString& locality) {
    auto form = std::make_unique<TForm1>(DesktopServices::ofThisSession());
    form->show();
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("the main window never became active");
        return nullptr;
    }
    // Here a box at the start is a failure, while startMainWindow() lets it pass and clears the
    // record.
    if (!watcher.boxes().isEmpty()) {
        qWarning("a box came up at the start: %s", qPrintable(watcher.texts().join(u'\n')));
        return nullptr;
    }
    typeNewSearch(form->ListBox1, country);
    typeNewSearch(form->ListBox2, locality);
    // Only the first row counts as chosen, so the search has to leave the wanted locality at the
    // top.
    if (form->ListBox2->itemIndex() != 0) {
        qWarning("no locality chosen");
        return nullptr;
    }
    return form;
}

std::optional<MonitorRecorder::Clock::time_point> giveForecastCommand(
    TForm1& form, const MonitorRecorder& monitor, int number) {
    using namespace std::chrono_literals;
    QTest::keyClick(form.ListBox2, Qt::Key_F2);
    // Without this silence, the end of the forecast before could be taken for the sound of the new
    // one.
    if (!monitor.waitForSilence(400ms, 10s)) {
        qWarning("the forecast before never stopped");
        return std::nullopt;
    }
    // Taken before the key is sent, so that sound that starts while the key is handled still
    // counts.
    const auto given = MonitorRecorder::Clock::now();
    if (number == 0) {
        QTest::keyClick(form.ListBox2, Qt::Key_Return);
    } else {
        // The digit keys have consecutive codes, so 3 gives Ctrl+3; this holds for numbers 1 to 9.
        QTest::keyClick(form.ListBox2, static_cast<Qt::Key>(Qt::Key_0 + number),
                        Qt::ControlModifier);
    }
    return given;
}

bool heardSince(const MonitorRecorder& monitor, MonitorRecorder::Clock::time_point since) {
    // Twenty waits of 500 ms give the sound about 10 s to come. qWait() keeps the event loop
    // running meanwhile, and each check covers the whole time since the mark.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(500);
        if (monitor.soundBetween(since, MonitorRecorder::Clock::now())) {
            return true;
        }
    }
    return false;
}
