// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

// Voiced forecasts, made at test time as the forecast service makes them (espeak-ng, its leading
// silence cut, then lame with its Info frame: 64 kbit/s mono MP3 at 22.05 kHz)
// and cached in the build folder by text, so that a run makes each one once.

// The path of an MP3 that speaks text and then stays silent for silenceAfter; empty, with a
// warning, when the tools fail.
QString forecastMp3(const QString& text,
                    std::chrono::milliseconds silenceAfter = std::chrono::milliseconds{0});

// An MP3 of a pure tone, as the forecasts are made (64 kbit/s mono at 22.05 kHz): second i of it
// sounds at frequencies[i] Hz, so that the frequency heard tells the place played.
QString toneMp3(const QList<double>& frequencies);

// An MP3 made as the forecasts are of seconds of sound whose sample at t seconds is sample(t),
// from -1 to 1; key names it in the cache, so that a run makes each one once.
QString synthesizedMp3(const QByteArray& key, double seconds,
                       const std::function<double(double)>& sample);

// Bodies that are no audio at all: a 1x1 PNG image and a small HTML page.
QString pngFile();
QString htmlFile();
