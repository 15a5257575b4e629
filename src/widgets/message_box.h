// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The program's notices: modal boxes with an OK button, captioned with the application title.

// The executable's name without its folder and without everything from its first "." on, its
// letters after the first in lower case.
QString applicationTitle();
QString applicationTitleFor(const QString& executablePath);

// The error's text with a full stop appended when its last character comes after "." in the
// character order.
QString errorBoxText(const QString& message);

// A plain notice without an icon; returns when the user has closed it.
void showMessage(QWidget* parent, const QString& text);
// An error that ended a command, with the error icon.
void showErrorBox(QWidget* parent, const QString& message);
