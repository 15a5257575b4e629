// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace playback {

// Why a forecast stream failed, which the user only hears as an error; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

}  // namespace playback
