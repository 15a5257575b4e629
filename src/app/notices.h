// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>

#include "net/http_get.h"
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

// A speed in percent of the forecast's own, said as a listener would say it: «Скорость полтора».
QString speedNotice(int percent);
// Ctrl+Up at the fastest step, Ctrl+Down at the slowest.
QString fastestNotice();
QString slowestNotice();
// F3: paused, continued; and F3 with no forecast paused or playing.
QString pauseNotice();
QString continueNotice();
QString nothingToContinueNotice();
// A skip back that reached the forecast's start, or one forward or a continue at its end.
QString startNotice();
QString endNotice();
// A command for the forecast that plays, while none has played.
QString noForecastNotice();
// The forecast's text window's one line where there is no text: the fetch failed (its error and
// the server's status), the text came empty, or the forecast's address ends in no ".mp3" that a
// text could be beside.
QString textFailedNotice(net::TransferError error, long status);
QString emptyTextNotice();
QString noTextAddressNotice();
// While the text is on its way.
QString textLoadingNotice();
