// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// Holds the busy cursor while a command waits for the network, up to its time-out.
class BusyCursor final {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(BusyCursor)
};
