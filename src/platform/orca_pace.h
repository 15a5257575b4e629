// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

// How long Orca's speech takes at the rate in its settings file (user-settings.conf, JSON), as a
// share of the time it takes at its default rate: 1 at the default (50), about 0.5 at 80. The
// rate goes to speech-dispatcher, whose espeak-ng module turns it into words a minute; other
// voices follow the rate much alike. 1 for settings that name no rate or can't be read.
double orcaPace(const QByteArray& settings);

}  // namespace platform
