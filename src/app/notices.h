// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>

#include "playback/audio_output.h"

// What the window says, in its status line and through a screen reader, of results that no box
// shows.

// A forecast that did not open, with the reason in the user's words; timeout is the audio layer's.
QString failedOpenNotice(playback::OpenFailure failure, std::chrono::milliseconds timeout);
// A forecast that is still opening a second after it was asked for.
QString loadingNotice();
// A forecast asked for: the locality and the days, as a forecaster names them ("Москва,
// сегодня и завтра"); digit 0 for today's forecast, 1 to 5 for the day ranges (days 3-5, 6-7,
// 8-10, 10-12, 13-14). Also the title the desktop's media controls show.
QString forecastNotice(const QString& locality, int digit);
// A search that found no locality beginning with text.
QString noMatchNotice(const QString& text);
// A search with nothing typed.
QString emptySearchNotice();
