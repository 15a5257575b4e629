// SPDX-License-Identifier: GPL-3.0-or-later
#include "open_stream_floor.h"

#include <QByteArray>
#include <QtEndian>

namespace {

// Plays a short square wave through a pacat process that stays running, so that a sound costs a
// write to its standard input and not the opening of a stream. The constructor starts pacat with
// the rate and sample format that tone() produces, and sound() writes those bytes.
constexpr int kRate = 48000;
constexpr int kToneSamples = kRate / 10;
constexpr qint16 kLoud = 8000;  // well above the monitor's loud RMS of 300

QByteArray tone() {
    QByteArray bytes(qsizetype{kToneSamples} * 2, '\0');
    // The sign flips every 48000 / 800 = 60 samples, so a period is 120 samples and 48000 / 120 =
    // 400 Hz.
    for (int i = 0; i < kToneSamples; ++i) {
        // A 400 Hz square wave.
        const qint16 sample = (i / (kRate / 800)) % 2 == 0 ? kLoud : static_cast<qint16>(-kLoud);
        qToLittleEndian(sample, bytes.data() + qsizetype{2} * i);
    }
    return bytes;
}

}  // namespace

OpenStreamFloor::OpenStreamFloor() {
    pacat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pacat_.setStandardOutputFile(QProcess::nullDevice());
    pacat_.start(QStringLiteral("pacat"),
                 {QStringLiteral("--playback"), QStringLiteral("--raw"),
                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    pacat_.waitForStarted(5000);
}

OpenStreamFloor::~OpenStreamFloor() {
    // End of input lets pacat finish by itself; it is killed only if it outlasts the wait.
    pacat_.closeWriteChannel();
    if (!pacat_.waitForFinished(2000)) {
        pacat_.kill();
        pacat_.waitForFinished(2000);
    }
}

bool OpenStreamFloor::isOpen() const {
    return pacat_.state() == QProcess::Running;
}

void OpenStreamFloor::sound() {
    static const QByteArray bytes = tone();
    pacat_.write(bytes);
    pacat_.waitForBytesWritten(1000);
}
