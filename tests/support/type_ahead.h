// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTest>

#include "support/typing.h"
#include "widgets/sorted_list_box.h"

// Typing into a sorted list box as a search of its own. Header only: the tests that include it
// link the widgets layer, which brisolt_testsupport does not.

// Waits out the list's type-ahead pause, and a little more, so that the next letter typed begins
// a new search instead of going on with the last one.
inline void waitOutTypeAhead() {
    QTest::qWait(SortedListBox::kTypeAheadPauseMs + 100);
}

// Gives list the focus and types text into it as a new search.
inline void typeNewSearch(SortedListBox* list, const QString& text) {
    list->setFocus();
    waitOutTypeAhead();
    typeText(list, text);
}
