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
#include <cstdlib>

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
    // "trimmed2": made since the leading silence is cut (but for a silent text), so older files
    // are not taken.
    const QByteArray key =
        text.toUtf8() + '|' + QByteArray::number(silenceAfter.count()) + "|trimmed2";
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
    // lame writes its Info frame into a file, which tells the decoder to skip its delay.
    if (!work.isValid() || !run(QStringLiteral("espeak-ng"), speak) ||
        !trimLeadingSilence(wav, trimmed) ||
        !run(QStringLiteral("lame"),
             {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
              QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("--resample"),
              QStringLiteral("22.05"), trimmed, mp3})) {
        return {};
    }
    // Another test may have made the same one meanwhile: either copy will do.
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
