// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QKeyEvent;

// Under a screen reader, Qt 6.4's accessibility bridge asks the reader about every key before the
// program sees it, and waits 100 ms for the answer. A reader still busy with the key before (Orca
// with its where-am-I on the first of a double press) answers late; the bridge then logs
// "QSpiApplication::keyEventError ... NoReply" and hands the program every key it held, those
// that the reader took for itself among them.

// Starts watching Qt's log for that time-out; once is enough, later calls do nothing.
void watchUnansweredKeys();
// True for a key that the bridge handed over just after such a time-out: the screen reader may
// have taken it as its own command, or may have been slow to let it through.
bool isUnansweredKey(const QKeyEvent* event);
