// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTextBrowser;
class QWidget;

// Makes a screen reader see this browser as a document that is read by its caret, line by line.
// Qt 6.4 presents every text browser as a label.
void makeReadableDocument(QTextBrowser* browser);

// Makes a screen reader see the help window as a frame, whose title its title command speaks;
// Qt 6.4 presents a plain top-level widget as a filler.
void makeFrame(QWidget* window);
