// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>

// Voiced forecasts, made at test time as the forecast service makes them (espeak-ng, its leading
// silence cut, then lame with its Info frame: 64 kbit/s mono MP3 at 22.05 kHz)
// and cached in the build folder by text, so that a run makes each one once.

// The path of an MP3 that speaks text and then stays silent for silenceAfter; empty, with a
// warning, when the tools fail.
QString forecastMp3(const QString& text,
                    std::chrono::milliseconds silenceAfter = std::chrono::milliseconds{0});

// Bodies that are no audio at all: a 1x1 PNG image and a small HTML page.
QString pngFile();
QString htmlFile();
