// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/log.h"

namespace playback {

Q_LOGGING_CATEGORY(lcPlayback, "brisolt.playback", QtWarningMsg)

}  // namespace playback
