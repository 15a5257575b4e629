// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QTextBrowser;

// Selects the next heading after the caret (or the previous one before it), as a link reached by
// Tab is selected, and shows it; false, and nothing moves, when there is none.
bool moveToHeading(QTextBrowser* browser, bool forward);

// Moves the caret to the start of the text that carries the anchor name, and shows it; false
// when the page has no such anchor.
bool moveToAnchor(QTextBrowser* browser, const QString& name);
