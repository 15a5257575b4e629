// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/forecast_mp3.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtDebug>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Makes sample files for tests and returns their paths: speech goes through two child processes,
// first to WAV and then to MP3, while an image and a page come from bytes held here. They end up
// in one cache folder, where a file that exists is returned at once, so its name has to stand for
// its content. New files are finished elsewhere and then moved into place, which keeps tests that
// run at the same time from reading half of one. A failure gives an empty path.
constexpr int kToolTimeoutMs = 60000;

const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63"
    "\x60\x00\x00\x00\x02\x00\x01\x48\xaf\xa4\x71\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
    "\x82";

const char kHtml[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Прогноз</title></head>\n"
    "<body><p>Здесь нет звука.</p></body></html>\n";

QString cacheFolder() {
    QString folder = QStringLiteral(BRISOLT_BINARY_DIR "/fixtures");
    QDir().mkpath(folder);
    return folder;
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // tool ends here like a timeout, a crash or a non-zero status.
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.errorString();
        // After a timeout the child still runs, so it is killed and waited for before its QProcess
        // goes away.
        process.kill();
        process.waitForFinished();
        return false;
    }
    return true;
}

// espeak-ng's WAV without the digital silence it starts with (12-46 ms), as the forecast service
// speaks, unless it is silent throughout; false when the file is not the 16-bit WAV that
// espeak-ng writes.
bool trimLeadingSilence(const QString& wav, const QString& trimmed) {
    constexpr int kSilence = 32;  // the service's bound: a louder sample starts the speech
    QFile in(wav);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = in.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (!bytes.startsWith("RIFF") || data < 0 || data + 8 > bytes.size()) {
        return false;
    }
    const qsizetype start = data + 8;
    qsizetype first = start;
    while (first + 1 < bytes.size() &&
           std::abs(qFromLittleEndian<qint16>(bytes.constData() + first)) < kSilence) {
        first += 2;
    }
    // A text of silence alone (no loud sample) stays as it is: silence is what it is asked for.
    if (first + 1 < bytes.size()) {
        bytes.remove(start, first - start);
    }
    qToLittleEndian<quint32>(static_cast<quint32>(bytes.size() - start), bytes.data() + data + 4);
    qToLittleEndian<quint32>(static_cast<quint32>(bytes.size() - 8), bytes.data() + 4);
    QFile out(trimmed);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// Writes the file once; concurrent tests see it whole or not at all.
QString cachedFile(const QString& name, const QByteArray& content) {
    QString path = cacheFolder() + QLatin1Char('/') + name;
    // The content isn't compared: new bytes under an old name show up only once the cached file is
    // gone.
    if (QFileInfo::exists(path)) {
        return path;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        qWarning() << "cannot write" << path;
        return {};
    }
    return path;
}

// Where the fixture made from key is kept.
QString cachedPath(const QByteArray& key) {
    return cacheFolder() + QLatin1Char('/') +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16)) +
           QStringLiteral(".mp3");
}

enum class InfoFrame { Without, With };

// As the forecasts are encoded: 64 kbit/s mono at 22.05 kHz. lame writes its Info frame into a
// file, which tells the decoder to skip its delay, as the service's forecasts do.
bool encode(const QString& wav, const QString& mp3, InfoFrame info) {
    QStringList arguments{QStringLiteral("--quiet"),
                          QStringLiteral("-b"),
                          QStringLiteral("64"),
                          QStringLiteral("-m"),
                          QStringLiteral("m"),
                          QStringLiteral("--resample"),
                          QStringLiteral("22.05"),
                          wav,
                          mp3};
    if (info == InfoFrame::Without) {
        arguments.prepend(QStringLiteral("-t"));
    }
    return run(QStringLiteral("lame"), arguments);
}

// Another test may have made the same one meanwhile: either copy will do.
QString storeInCache(const QString& made, const QString& path) {
    if (!QFile::rename(made, path) && !QFileInfo::exists(path)) {
        qWarning() << "cannot store" << path;
        return {};
    }
    return path;
}

}  // namespace

QString forecastMp3(const QString& text, std::chrono::milliseconds silenceAfter) {
    // "trimmed2": made since the leading silence is cut (but for a silent text), so older files
    // are not taken.
    QString path =
        cachedPath(text.toUtf8() + '|' + QByteArray::number(silenceAfter.count()) + "|trimmed2");
    if (QFileInfo::exists(path)) {
        return path;
    }
    QTemporaryDir work(cacheFolder() + QStringLiteral("/make-XXXXXX"));
    const QString wav = work.filePath(QStringLiteral("x.wav"));
    const QString trimmed = work.filePath(QStringLiteral("trimmed.wav"));
    const QString mp3 = work.filePath(QStringLiteral("x.mp3"));
    QStringList speak = {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-s"),
                         QStringLiteral("150")};
    if (silenceAfter.count() > 0) {
        speak << QStringLiteral("-m")
              << text.toHtmlEscaped() +
                     QStringLiteral(" <break time=\"%1ms\"/> ").arg(silenceAfter.count());
    } else {
        speak << text;
    }
    speak << QStringLiteral("-w") << wav;
    if (!work.isValid() || !run(QStringLiteral("espeak-ng"), speak) ||
        !trimLeadingSilence(wav, trimmed) || !encode(trimmed, mp3, InfoFrame::With)) {
        return {};
    }
    return storeInCache(mp3, path);
}

QString toneMp3(const QList<double>& frequencies) {
    QByteArray key = "tone";
    for (const double frequency : frequencies) {
        key += '|' + QByteArray::number(frequency);
    }
    // The phase at t: the whole seconds before, then the part of this one.
    return synthesizedMp3(key, static_cast<double>(frequencies.size()), [&frequencies](double t) {
        const auto second = std::min(static_cast<qsizetype>(t), frequencies.size() - 1);
        double cycles = 0;
        for (qsizetype i = 0; i < second; ++i) {
            cycles += frequencies[i];
        }
        cycles += frequencies[second] * (t - static_cast<double>(second));
        return 0.4 * std::sin(2 * M_PI * (cycles - std::floor(cycles)));
    });
}

QString synthesizedMp3(const QByteArray& key, double seconds,
                       const std::function<double(double)>& sample) {
    constexpr int kRate = 22050;
    QString path = cachedPath(key);
    if (QFileInfo::exists(path)) {
        return path;
    }
    // A WAV file of 16-bit mono samples.
    const auto frames = static_cast<quint32>(seconds * kRate);
    QByteArray samples;
    samples.reserve(static_cast<qsizetype>(frames) * 2);
    for (quint32 i = 0; i < frames; ++i) {
        const auto value = static_cast<qint16>(
            std::lround(32767 * std::clamp(sample(static_cast<double>(i) / kRate), -1.0, 1.0)));
        samples.append(static_cast<char>(value & 0xff));
        samples.append(static_cast<char>((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 value) {
        QByteArray bytes;
        for (int i = 0; i < 4; ++i) {
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
        return bytes;
    };
    const auto size = static_cast<quint32>(samples.size());
    const QByteArray wavData = "RIFF" + le32(36 + size) + "WAVEfmt " + le32(16) +
                               QByteArray("\x01\x00\x01\x00", 4) + le32(kRate) + le32(kRate * 2) +
                               QByteArray("\x02\x00\x10\x00", 4) + "data" + le32(size) + samples;
    QTemporaryDir work(cacheFolder() + QStringLiteral("/make-XXXXXX"));
    const QString wav = work.filePath(QStringLiteral("x.wav"));
    const QString mp3 = work.filePath(QStringLiteral("x.mp3"));
    QFile file(wav);
    if (!work.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(wavData) != wavData.size()) {
        qWarning() << "cannot write" << wav;
        return {};
    }
    file.close();
    if (!encode(wav, mp3, InfoFrame::Without)) {
        return {};
    }
    return storeInCache(mp3, path);
}

QString pngFile() {
    // The length is given because the data holds zero bytes, where a plain C string would end; the
    // 1 taken off is the literal's closing zero.
    return cachedFile(QStringLiteral("image.png"), QByteArray(kPng, sizeof(kPng) - 1));
}

QString htmlFile() {
    return cachedFile(QStringLiteral("page.html"), QByteArray(kHtml));
}
