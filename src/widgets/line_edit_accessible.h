// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader finds in a QLineEdit: what Qt's own interface for it gives, with words,
// sentences and lines that answer at every offset, the end of the text included, and one text
// attribute run over the whole text. Qt 6.4's loops for ever when asked for the word or sentence
// at the end, and reports an empty run at every offset, from which Orca leaves letters out.

// Makes every QLineEdit use it; once is enough, later calls do nothing. A line edit whose
// interface Qt made before keeps Qt's.
void installLineEditAccessibility();
