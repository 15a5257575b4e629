// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader finds in a SortedListBox: the list, its items by row, and which of them is
// selected and which has the focus. Qt's own interface for list views marks the current item as
// focused in every list, focused or not.

// Makes every SortedListBox use it; once is enough, later calls do nothing.
void installListBoxAccessibility();

class QAbstractItemView;

// Tells a screen reader which item of a plain list is current once the list has the focus: Qt
// names only the list.
void announceCurrentItem(QAbstractItemView* list);
