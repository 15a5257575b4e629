// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/main_window.h"

#include <QTest>

#include "support/modal_watcher.h"

std::unique_ptr<TForm1> startMainWindow(ModalWatcher& watcher, DesktopServices services) {
    auto form = std::make_unique<TForm1>(std::move(services));
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("the main window never became active");
        return nullptr;
    }
    watcher.clear();
    return form;
}
