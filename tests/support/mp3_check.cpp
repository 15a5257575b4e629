// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mp3_check.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <array>
#include <cmath>

namespace {

// Checks, trims, decodes and measures MP3 speech held in memory. The frame walk reads just the
// four header bytes of each frame and leaps to the next by the length they imply, stopping at the
// first mismatch; dropping a leading Info frame uses the same length formula. Decoding goes
// through the lame program and temporary files, and yields the raw 16-bit samples that the
// loudness functions take.
constexpr int kSamplesPerFrame = 576;  // MPEG-2 layer III

// MPEG-2 layer III's bit rates in kbit/s by their index in the header.
constexpr std::array<int, 16> kBitRates = {0,  8,  16, 24,  32,  40,  48,  56,
                                           64, 80, 96, 112, 128, 144, 160, 0};

// A frame's 576 samples divided by 8 bits give the 72. At 48 kbit/s, 3456000 / 22050 is cut to 156
// bytes, or 157 with padding.
qsizetype frameBytes(int bitRate, int padding) {
    return 72 * bitRate * 1000 / kMp3SampleRate + padding;
}

}  // namespace

double Mp3Frames::seconds() const {
    return static_cast<double>(count) * kSamplesPerFrame / kMp3SampleRate;
}

Mp3Frames walkFrames(const QByteArray& mp3) {
    Mp3Frames frames;
    qsizetype at = 0;
    // Empty input skips the loop and comes out valid with a count of 0.
    while (at < mp3.size()) {
        if (mp3.size() - at < 4) {
            frames.fault = QStringLiteral("a broken-off header at byte %1").arg(at);
            return frames;
        }
        const auto* header = reinterpret_cast<const unsigned char*>(mp3.constData() + at);
        const bool sync = header[0] == 0xFF && (header[1] & 0xE0) == 0xE0;
        const int version = (header[1] >> 3) & 3;  // 2: MPEG-2
        const int layer = (header[1] >> 1) & 3;    // 1: layer III
        const int bitRate = kBitRates.at(static_cast<std::size_t>(header[2] >> 4));
        const int rateIndex = (header[2] >> 2) & 3;  // 0: 22.05 kHz in MPEG-2
        const int padding = (header[2] >> 1) & 1;
        const int channels = header[3] >> 6;  // 3: mono
        // Indexes 0 and 15 give a bit rate of 0 and are refused here; without a length the walk
        // could not advance.
        if (!sync || version != 2 || layer != 1 || bitRate == 0 || rateIndex != 0 ||
            channels != 3) {
            frames.fault = QStringLiteral(
                               "no MPEG-2 layer III 22.05 kHz mono header at byte %1: "
                               "%2")
                               .arg(at)
                               .arg(QString::fromLatin1(mp3.mid(at, 4).toHex()));
            return frames;
        }
        at += frameBytes(bitRate, padding);
        ++frames.count;
    }
    // A cut-off last frame has been counted already, but carries at beyond the size.
    frames.valid = at == mp3.size();
    if (!frames.valid) {
        frames.fault = QStringLiteral("the last frame runs past the end");
    }
    return frames;
}

QByteArray audioFrames(const QByteArray& mp3) {
    // A mono MPEG-2 frame's tag follows its header and 9 bytes of side information.
    if (mp3.size() < 17 || mp3.mid(13, 4) != "Info") {
        return mp3;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(mp3.constData());
    return mp3.mid(
        frameBytes(kBitRates.at(static_cast<std::size_t>(header[2] >> 4)), (header[2] >> 1) & 1));
}

QByteArray decodeMp3(const QByteArray& mp3) {
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("speech.mp3"));
    const QString out = folder.filePath(QStringLiteral("speech.wav"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(mp3) != mp3.size()) {
        return {};
    }
    // Closing flushes the data to disk before lame opens the file.
    file.close();
    QProcess lame;
    lame.start(QStringLiteral("lame"),
               {QStringLiteral("--quiet"), QStringLiteral("--decode"), in, out});
    // Also false when lame could not be started at all.
    if (!lame.waitForFinished(60000) || lame.exitCode() != 0) {
        return {};
    }
    QFile wav(out);
    if (!wav.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = wav.readAll();
    const qsizetype data = bytes.indexOf("data");
    // Skips the four letters and the four-byte chunk size after them; everything up to the file's
    // end is returned.
    return data < 0 ? QByteArray() : bytes.mid(data + 8);
}

qsizetype firstLoudSample(const QByteArray& samples, int loud) {
    // Counts samples, not bytes; an odd last byte is ignored.
    for (qsizetype i = 0; i < samples.size() / 2; ++i) {
        if (std::abs(qFromLittleEndian<qint16>(samples.constData() + i * 2)) >= loud) {
            return i;
        }
    }
    return -1;
}

double rms(const QByteArray& samples) {
    double sum = 0;
    const qsizetype count = samples.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const double sample = qFromLittleEndian<qint16>(samples.constData() + i * 2);
        sum += sample * sample;
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}
