// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

// Shows modal notices: both entry points go through showBox(), which derives the caption from the
// executable's file name and blocks until the box is closed.
QString applicationTitleFor(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // The first dot counts, not the last: "LISTER.2.exe" is cut to "LISTER" and then becomes
    // "Lister".
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.size() > 1) {
        name = name.left(1) + name.mid(1).toLower();
    }
    return name;
}

QString applicationTitle() {
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}

QString errorBoxText(const QString& message) {
    // back() needs a character, so emptiness is tested first; "Done" gains a stop, "Done!"
    // doesn't, as "!" precedes ".".
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    // Plain text: names from the catalogue must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void showMessage(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::NoIcon, text);
}

void showErrorBox(QWidget* parent, const QString& message) {
    showBox(parent, QMessageBox::Critical, errorBoxText(message));
}
