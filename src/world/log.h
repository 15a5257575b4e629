// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace world {

// What the world database and geocoding left out, and why; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcWorld)

}  // namespace world
