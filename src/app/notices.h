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
// A search that found no locality beginning with text.
QString noMatchNotice(const QString& text);
