// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

// Ends the launcher's notice (a busy cursor, a taskbar entry) of the start that id names, as the
// startup notification protocol says; where the session is no X11 one, nothing.
void endStartupNotice(const QByteArray& id);

}  // namespace platform
