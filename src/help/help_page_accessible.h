// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTextBrowser;

// Makes a screen reader see this browser as a document that is read by its caret, line by line.
// Qt 6.4 presents every text browser as a label.
void makeReadableDocument(QTextBrowser* browser);

// Tells a screen reader what the browser has selected now (a heading or link that a key went to),
// which Qt leaves unsaid for a link reached by Tab.
void announceSelection(QTextBrowser* browser);
