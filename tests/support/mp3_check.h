// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What the service's MP3 must be: MPEG-2 layer III frames of 22.05 kHz mono, one after the
// other, which LAME's own decoder reads back into speech.

inline constexpr int kMp3SampleRate = 22050;

// What a walk over the stream's frame headers found.
struct Mp3Frames {
    bool valid = false;
    QString fault;
    int count = 0;
    double seconds() const;
};

// Every byte must belong to such a frame, frame after frame.
Mp3Frames walkFrames(const QByteArray& mp3);

// The MP3 but for its first frame where that is an Info frame (the service's start with one, whose
// length is a bound while the speech streams and exact once it is whole): its audio alone.
QByteArray audioFrames(const QByteArray& mp3);

// Decoded by LAME's own decoder: the 16-bit samples of the first WAV data chunk, empty on failure.
QByteArray decodeMp3(const QByteArray& mp3);

// The index of the first of 16-bit little-endian samples at least this loud (by default what a
// listener hears, as the benchmarks' monitor takes it); -1 when none is.
qsizetype firstLoudSample(const QByteArray& samples, int loud = 300);

// The root mean square of 16-bit little-endian samples.
double rms(const QByteArray& samples);
