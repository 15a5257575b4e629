// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/main_window.h"

#include <QTest>

#include "support/modal_watcher.h"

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
