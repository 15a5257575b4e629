// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/typing.h"

#include <QTest>

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // The character travels as the event's text, with no key code to match it.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}
