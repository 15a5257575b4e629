// SPDX-License-Identifier: GPL-3.0-or-later

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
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
#include "support/mp3_check.h"
#include "voice/engine_text.h"
#include "voice/speech.h"

namespace {

constexpr int kSampleRate = kMp3SampleRate;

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

// Whole MPEG audio as long as the other, give or take a few frames: espeak-ng's first utterance
// in a process differs slightly from the next ones, so bytes are not compared.
bool sameSpeech(const QByteArray& mp3, const QByteArray& reference) {
    const Mp3Frames frames = walkFrames(mp3);
    const Mp3Frames expected = walkFrames(reference);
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
    "Не удалось связаться со службой погоды. Проверьте соединение с интернетом.";
constexpr const char* kTimedOut =
    "Служба погоды не ответила вовремя. Проверьте соединение с интернетом или попробуйте позже.";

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
        const Mp3Frames frames = walkFrames(spoken.mp3);
        QVERIFY2(frames.valid, qPrintable(frames.fault));
        // espeak-ng at 150 words a minute says a Russian word in about 0.3-0.6 s, pauses included.
        const int words = wordCount(text);
        QVERIFY2(frames.seconds() > words * 0.2 && frames.seconds() < words * 1.0,
                 qPrintable(QStringLiteral("%1 words in %2 s").arg(words).arg(frames.seconds())));

        const QByteArray samples = decodeMp3(spoken.mp3);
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
        const QByteArray streamed = decodeMp3(mp3);
        const QByteArray whole =
            decodeMp3(QByteArray(exact.data(), static_cast<qsizetype>(exact.size())) +
                      mp3.mid(static_cast<qsizetype>(exact.size())));
        QVERIFY(!streamed.isEmpty() && !whole.isEmpty());
        const qsizetype firstLoud = firstLoudSample(streamed);
        QVERIFY2(firstLoud >= 0 && firstLoud <= kTenMs, qPrintable(QString::number(firstLoud)));
        QVERIFY(whole.size() <= streamed.size());
        QVERIFY(streamed.startsWith(whole));
        constexpr qsizetype kSamplesPerFrame = 576;                            // MPEG-2 layer III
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
        const Mp3Frames frames = walkFrames(spoken.mp3);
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

    // What espeak-ng reads wrongly is given to it in its own phonemes; the rest as it is.
    // The respelling is what espeak-ng needs: «сре́ды», the plural, is what it makes of the
    // word; «среды́» of its phonemes.
    void espeakStressesTheRespelling() {
        const auto phonemes = [](const std::string& text) {
            QProcess espeak;
            espeak.start(QStringLiteral("espeak-ng"),
                         {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-q"),
                          QStringLiteral("-x"), QString::fromStdString(text)});
            return espeak.waitForFinished(30000) ? QString::fromUtf8(espeak.readAll()).trimmed()
                                                 : QString();
        };
        QCOMPARE(phonemes("со среды"), QStringLiteral("s'o s@-r;'edy"));
        QCOMPARE(phonemes(voice::engineText(voice::Engine::Espeak, "со среды")),
                 QStringLiteral("s'o s@-r;id'y"));
    }

    void noSinkIsRefused() { QVERIFY(!voice::speakMp3("Ясно.", voice::Mp3Sink())); }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "test_speech.moc"
