// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// Types text into widget one key at a time, as a keyboard with any layout would; QTest's own
// keyClicks takes Latin-1 only.
void typeText(QWidget* widget, const QString& text);
