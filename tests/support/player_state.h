// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTest>

#include "playback/forecast_player.h"

// What a test waits for and asks of a forecast player, the window's or its own. Header only:
// the tests that include it link the playback layer, which brisolt_testsupport does not.

// Whether the player's current forecast is playing.
inline bool playerPlaying(playback::ForecastPlayer& player) {
    return player.output().isPlaying(player.currentStream());
}

// Waits until a forecast that opens has opened or failed (ten seconds at most); whether it has.
inline bool playerSettled(const playback::ForecastPlayer& player) {
    return QTest::qWaitFor([&] { return !player.isOpening(); }, 10000);
}
