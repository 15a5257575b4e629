// SPDX-License-Identifier: GPL-3.0-or-later

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "voice/speech.h"

namespace {

constexpr int kSampleRate = 22050;
constexpr int kSamplesPerFrame = 576;  // MPEG-2 layer III

// What a walk over the stream's frame headers found.
struct Frames {
    bool valid = false;
    QString fault;
    int count = 0;
    double seconds() const { return static_cast<double>(count) * kSamplesPerFrame / kSampleRate; }
};

// Every byte must belong to an MPEG-2 layer III frame of 22.05 kHz mono, frame after frame.
Frames walkFrames(const QByteArray& mp3) {
    constexpr std::array<int, 16> kBitRates = {0,  8,  16, 24,  32,  40,  48,  56,
                                               64, 80, 96, 112, 128, 144, 160, 0};
    Frames frames;
    qsizetype at = 0;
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
        if (!sync || version != 2 || layer != 1 || bitRate == 0 || rateIndex != 0 ||
            channels != 3) {
            frames.fault = QStringLiteral(
                               "no MPEG-2 layer III 22.05 kHz mono header at byte %1: "
                               "%2")
                               .arg(at)
                               .arg(QString::fromLatin1(mp3.mid(at, 4).toHex()));
            return frames;
        }
        at += 72 * bitRate * 1000 / kSampleRate + padding;
        ++frames.count;
    }
    frames.valid = at == mp3.size();
    if (!frames.valid) {
        frames.fault = QStringLiteral("the last frame runs past the end");
    }
    return frames;
}

struct Spoken {
    bool result = false;
    QByteArray mp3;
    QList<qsizetype> pieces;
};

Spoken speak(const std::string& text, int stopAfter = -1) {
    Spoken spoken;
    spoken.result = voice::speakMp3(text, [&](const unsigned char* data, std::size_t size) {
        spoken.mp3.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        spoken.pieces.append(static_cast<qsizetype>(size));
        return stopAfter < 0 || spoken.pieces.size() < stopAfter;
    });
    return spoken;
}

// Decoded by LAME's own decoder: the samples of the first WAV data chunk, empty on failure.
QByteArray decode(const QByteArray& mp3) {
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("speech.mp3"));
    const QString out = folder.filePath(QStringLiteral("speech.wav"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(mp3) != mp3.size()) {
        return {};
    }
    file.close();
    QProcess lame;
    lame.start(QStringLiteral("lame"),
               {QStringLiteral("--quiet"), QStringLiteral("--decode"), in, out});
    if (!lame.waitForFinished(60000) || lame.exitCode() != 0) {
        return {};
    }
    QFile wav(out);
    if (!wav.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = wav.readAll();
    const qsizetype data = bytes.indexOf("data");
    return data < 0 ? QByteArray() : bytes.mid(data + 8);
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

// Whole MPEG audio as long as the other, give or take a few frames: espeak-ng's first utterance
// in a process differs slightly from the next ones, so bytes are not compared.
bool sameSpeech(const QByteArray& mp3, const QByteArray& reference) {
    const Frames frames = walkFrames(mp3);
    const Frames expected = walkFrames(reference);
    if (!frames.valid || !expected.valid) {
        qWarning("%s", qPrintable(frames.fault + QLatin1Char(' ') + expected.fault));
        return false;
    }
    if (std::abs(frames.seconds() - expected.seconds()) > 0.25) {
        qWarning("%g s instead of %g s", frames.seconds(), expected.seconds());
        return false;
    }
    return true;
}

// Five days of a forecast as the service says them, each day's weather unlike the last.
constexpr std::array<const char*, 5> kDays = {
    "В субботу, девятнадцатого декабря: снег, от минус двенадцати до плюс трёх градусов, "
    "вероятность осадков двадцать процентов, северный ветер, три метра в секунду.",
    "В воскресенье, двадцатого декабря: гроза, от минус пяти до плюс десяти градусов, до трёх "
    "миллиметров осадков, вероятность осадков тридцать процентов, северо-восточный ветер, четыре "
    "метра в секунду.",
    "В понедельник, двадцать первого декабря: снег, от плюс двух до плюс семнадцати градусов, до "
    "пяти миллиметров осадков, вероятность осадков сорок процентов, восточный ветер, пять метров "
    "в секунду.",
    "Во вторник, двадцать второго декабря: гроза, от плюс девяти до плюс двадцати четырёх "
    "градусов, до восьми миллиметров осадков, вероятность осадков пятьдесят процентов, "
    "юго-восточный ветер, шесть метров в секунду.",
    "В среду, двадцать третьего декабря: снег, от плюс шестнадцати до плюс тридцати одного "
    "градуса, до десяти миллиметров осадков, вероятность осадков шестьдесят процентов, южный "
    "ветер, семь метров в секунду.",
};

// The forecast of the first count of those days.
std::string forecast(int count) {
    std::string text;
    for (int day = 0; day < count; ++day) {
        text += (text.empty() ? "" : " ") + std::string(kDays.at(static_cast<std::size_t>(day)));
    }
    return text;
}

// Short texts the service says when there is no forecast.
constexpr const char* kNoConnection =
    "Не удалось связаться со службой погоды. Проверьте подключение к интернету.";
constexpr const char* kTimedOut =
    "Служба погоды не ответила вовремя. Проверьте подключение к интернету или попробуйте позже.";

int wordCount(const std::string& text) {
    return static_cast<int>(QString::fromStdString(text).split(QLatin1Char(' ')).size());
}

}  // namespace

class TestSpeech final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // First, while this process has not started the engine: a child without the voice's data
    // gets false, with nothing sent, instead of espeak-ng ending the process.
    void noVoiceDataIsFalse() {
        QTemporaryDir empty;
        const int result = exitCodeInChild(
            [&] {
                setenv("ESPEAK_DATA_PATH", empty.path().toLocal8Bit().constData(), 1);
                int calls = 0;
                const bool spoken =
                    voice::speakMp3("Ясно.", [&](const unsigned char*, std::size_t) {
                        ++calls;
                        return true;
                    });
                return !spoken && calls == 0 ? 0 : 1;
            },
            std::chrono::seconds(30));
        QCOMPARE(result, 0);  // 1: something was sent; above 128: the child died
    }

    // A forecast comes in many pieces, the first a small part of the whole, and is whole MPEG
    // audio as long as the text takes to say, with speech in it.
    void streamsAForecast() {
        const std::string text = forecast(5);
        const Spoken spoken = speak(text);
        QVERIFY(spoken.result);
        QVERIFY2(spoken.pieces.size() >= 20, qPrintable(QString::number(spoken.pieces.size())));
        QVERIFY(spoken.pieces.first() * 20 < spoken.mp3.size());
        const Frames frames = walkFrames(spoken.mp3);
        QVERIFY2(frames.valid, qPrintable(frames.fault));
        // espeak-ng at 150 words a minute says a Russian word in about 0.3-0.6 s, pauses included.
        const int words = wordCount(text);
        QVERIFY2(frames.seconds() > words * 0.2 && frames.seconds() < words * 1.0,
                 qPrintable(QStringLiteral("%1 words in %2 s").arg(words).arg(frames.seconds())));

        const QByteArray samples = decode(spoken.mp3);
        const double decodedSeconds = static_cast<double>(samples.size()) / 2 / kSampleRate;
        QVERIFY2(std::abs(decodedSeconds - frames.seconds()) < 0.2,
                 qPrintable(QStringLiteral("%1 s decoded").arg(decodedSeconds)));
        QVERIFY2(rms(samples) > 300, qPrintable(QString::number(rms(samples))));
    }

    // The MP3 sounds at its first decoded sample: espeak-ng's leading silence (46 ms before the
    // "П") is not in it, and the Info frame first tells the decoder to skip the encoder's delay
    // (LAME's decoder reads it as mpg123, FFmpeg and GStreamer do). With the exact start in place,
    // the same samples decode but for the encoder's padding at the end, which is silent.
    void startsAtItsFirstSoundAndEndsExactly() {
        constexpr qsizetype kTenMs = kSampleRate / 100;
        std::string exact;
        QByteArray mp3;
        QVERIFY(voice::speakMp3(
            "Прогноз от девятнадцатого декабря.",
            [&](const unsigned char* data, std::size_t size) {
                mp3.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
                return true;
            },
            &exact));
        QVERIFY(!exact.empty() && static_cast<qsizetype>(exact.size()) < mp3.size());
        const QByteArray streamed = decode(mp3);
        const QByteArray whole =
            decode(QByteArray(exact.data(), static_cast<qsizetype>(exact.size())) +
                   mp3.mid(static_cast<qsizetype>(exact.size())));
        QVERIFY(!streamed.isEmpty() && !whole.isEmpty());
        qsizetype firstLoud = -1;
        for (qsizetype i = 0; i < streamed.size() / 2 && firstLoud < 0; ++i) {
            if (std::abs(qFromLittleEndian<qint16>(streamed.constData() + i * 2)) >= 300) {
                firstLoud = i;
            }
        }
        QVERIFY2(firstLoud >= 0 && firstLoud <= kTenMs, qPrintable(QString::number(firstLoud)));
        QVERIFY(whole.size() <= streamed.size());
        QVERIFY(streamed.startsWith(whole));
        constexpr qsizetype kTwoFrames = qsizetype{2} * kSamplesPerFrame * 2;  // 16-bit samples
        QVERIFY2(streamed.size() - whole.size() <= kTwoFrames,
                 qPrintable(QString::number(streamed.size() - whole.size())));
        QVERIFY(rms(streamed.mid(whole.size())) < 1);
    }

    // The sink's false ends the speech at once, and the next text is spoken whole.
    void stopsWhenTheSinkSaysSo() {
        const std::string text = forecast(3);
        const Spoken whole = speak(text);
        QVERIFY(whole.result);
        const Spoken stopped = speak(text, 3);
        QVERIFY(!stopped.result);
        QCOMPARE(stopped.pieces.size(), 3);
        QVERIFY(stopped.mp3.size() * 10 < whole.mp3.size());
        const Spoken again = speak(text);
        QVERIFY(again.result);
        QVERIFY(sameSpeech(again.mp3, whole.mp3));
    }

    void sinkThatThrowsStopsTheSpeech() {
        int calls = 0;
        const bool result =
            voice::speakMp3("Проверка связи.", [&](const unsigned char*, std::size_t) {
                ++calls;
                throw std::runtime_error("the client went away");
                return true;
            });
        QVERIFY(!result);
        QCOMPARE(calls, 1);
        QVERIFY(speak("Проверка связи.").result);
    }

    void oddTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks") << QByteArray(" \t\n ");
        QTest::newRow("control characters") << QByteArray("\x01\x02\x1b[0m\x7f Ветер.");
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe\xc3 снег \xd0");
        QTest::newRow("Latin") << QByteArray("Weather forecast for Moscow, 5 m/s.");
        QTest::newRow("markup") << QByteArray("<speak><break time='10s'/>дождь</speak> &amp;");
        QTest::newRow("digits") << QByteArray("-273.15 1e308 99999999999999999999");
        QTest::newRow("10 KB")
            << QByteArray("Ясно, минус пять градусов. ").repeated(250).left(10240);
        QTest::newRow("10 KB in one word") << QByteArray(10240, 'a');
    }

    // Any text gives whole MPEG audio, or false with nothing half-sent.
    void oddTexts() {
        QFETCH(QByteArray, text);
        const Spoken spoken = speak(text.toStdString());
        const Frames frames = walkFrames(spoken.mp3);
        if (spoken.result) {
            QVERIFY2(frames.valid, qPrintable(frames.fault));
            QVERIFY(frames.count > 0);
        } else {
            QVERIFY(spoken.mp3.isEmpty());
        }
    }

    // The engine is shared: two threads at once each get what they would get alone.
    void twoThreadsAtOnce() {
        const std::string first = forecast(2);
        const std::string second = kNoConnection;
        const Spoken firstAlone = speak(first);
        const Spoken secondAlone = speak(second);
        QVERIFY(firstAlone.result && secondAlone.result);
        Spoken firstTogether;
        Spoken secondTogether;
        std::thread other([&] { firstTogether = speak(first); });
        secondTogether = speak(second);
        other.join();
        QVERIFY(firstTogether.result && secondTogether.result);
        QVERIFY(sameSpeech(firstTogether.mp3, firstAlone.mp3));
        QVERIFY(sameSpeech(secondTogether.mp3, secondAlone.mp3));
    }

    // A listener that takes its time holds up only its own speech: another thread's is spoken
    // while the first one's sink waits.
    void slowSinkHoldsUpNoOne() {
        const std::string longText = forecast(5);
        const std::string shortText = kTimedOut;
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        Spoken slow;
        std::thread listener([&] {
            slow.result = voice::speakMp3(longText, [&](const unsigned char* data,
                                                        std::size_t size) {
                slow.mp3.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
                std::unique_lock lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
                return true;
            });
        });
        bool wasHeld = false;
        {
            std::unique_lock lock(mutex);
            wasHeld = changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; });
        }
        std::future<Spoken> other =
            std::async(std::launch::async, [&] { return speak(shortText); });
        // A bound on the wait, not a measure: without it a fault would hang the test.
        const bool otherDone =
            wasHeld && other.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
        {
            const std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        listener.join();
        const Spoken quick = other.get();
        QVERIFY(wasHeld);
        QVERIFY2(otherDone, "the other thread's speech waited for the slow sink");
        QVERIFY(quick.result && walkFrames(quick.mp3).valid);
        QVERIFY(slow.result);
        QVERIFY(sameSpeech(slow.mp3, speak(longText).mp3));
    }

    void noSinkIsRefused() { QVERIFY(!voice::speakMp3("Ясно.", voice::Mp3Sink())); }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "test_speech.moc"
