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
#include <cmath>

namespace {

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
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.errorString();
        process.kill();
        process.waitForFinished();
        return false;
    }
    return true;
}

// Writes the file once; concurrent tests see it whole or not at all.
QString cachedFile(const QString& name, const QByteArray& content) {
    QString path = cacheFolder() + QLatin1Char('/') + name;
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

}  // namespace

QString forecastMp3(const QString& text, std::chrono::milliseconds silenceAfter) {
    const QByteArray key = text.toUtf8() + '|' + QByteArray::number(silenceAfter.count());
    const QString name =
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16)) +
        QStringLiteral(".mp3");
    QString path = cacheFolder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
        return path;
    }
    QTemporaryDir work(cacheFolder() + QStringLiteral("/make-XXXXXX"));
    const QString wav = work.filePath(QStringLiteral("x.wav"));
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
        !run(QStringLiteral("lame"),
             {QStringLiteral("--quiet"), QStringLiteral("-t"), QStringLiteral("-b"),
              QStringLiteral("64"), QStringLiteral("-m"), QStringLiteral("m"),
              QStringLiteral("--resample"), QStringLiteral("22.05"), wav, mp3})) {
        return {};
    }
    // Another test may have made the same one meanwhile: either copy will do.
    if (!QFile::rename(mp3, path) && !QFileInfo::exists(path)) {
        qWarning() << "cannot store" << path;
        return {};
    }
    return path;
}

QString toneMp3(const QList<double>& frequencies) {
    constexpr int kRate = 22050;
    QByteArray key = "tone";
    for (const double frequency : frequencies) {
        key += '|' + QByteArray::number(frequency);
    }
    const QString name =
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16)) +
        QStringLiteral(".mp3");
    QString path = cacheFolder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
        return path;
    }
    // A WAV file of 16-bit mono samples, the phase carried on from one second to the next.
    QByteArray samples;
    double phase = 0;
    for (const double frequency : frequencies) {
        for (int i = 0; i < kRate; ++i) {
            const auto sample = static_cast<qint16>(std::lround(12000 * std::sin(phase)));
            samples.append(static_cast<char>(sample & 0xff));
            samples.append(static_cast<char>((sample >> 8) & 0xff));
            phase = std::fmod(phase + 2 * M_PI * frequency / kRate, 2 * M_PI);
        }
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
    if (!run(QStringLiteral("lame"),
             {QStringLiteral("--quiet"), QStringLiteral("-t"), QStringLiteral("-b"),
              QStringLiteral("64"), QStringLiteral("-m"), QStringLiteral("m"), wav, mp3})) {
        return {};
    }
    if (!QFile::rename(mp3, path) && !QFileInfo::exists(path)) {
        qWarning() << "cannot store" << path;
        return {};
    }
    return path;
}

QString pngFile() {
    return cachedFile(QStringLiteral("image.png"), QByteArray(kPng, sizeof(kPng) - 1));
}

QString htmlFile() {
    return cachedFile(QStringLiteral("page.html"), QByteArray(kHtml));
}
