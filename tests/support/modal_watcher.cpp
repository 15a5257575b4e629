// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/modal_watcher.h"

#include <QAbstractButton>
#include <QApplication>

// Looks for an active message box every 10 ms, records it once and clicks a button; the timer goes
// on firing inside the box's own event loop, so the box gets its answer while the program waits in
// it.
ModalWatcher::ModalWatcher(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start(10);
}

QStringList ModalWatcher::texts() const {
    QStringList result;
    for (const Box& box : boxes_) {
        result << box.text;
    }
    return result;
}

void ModalWatcher::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool() ||
        (hold_ && hold_())) {
        return;
    }
    // Marked before onBox_ runs: a callback that spins the event loop lets poll() in again, and
    // the box would be recorded twice.
    box->setProperty("answered", true);
    boxes_.append({box->windowTitle(), box->text(), box->icon()});
    if (onBox_) {
        onBox_(box);
    }
    QAbstractButton* button = box->button(answer_);
    if (button == nullptr) {
        button = box->buttons().value(0);
    }
    if (button != nullptr) {
        button->click();
    } else {
        box->close();
    }
}
