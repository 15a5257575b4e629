// SPDX-License-Identifier: GPL-3.0-or-later
// RHVoice's Russian voices, with Debian's packages fetched for the tests (support/rhvoice_data.h).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "support/mp3_check.h"
#include "support/rhvoice_data.h"
#include "voice/speech.h"
#include "voice/voices.h"

namespace {

// Two days of a forecast as the service says them.
constexpr const char* kForecast =
    "В субботу, девятнадцатого декабря: снег, от минус двенадцати до плюс трёх градусов, "
    "вероятность осадков двадцать процентов, северный ветер, три метра в секунду. "
    "В воскресенье, двадцатого декабря: гроза, от минус пяти до плюс десяти градусов, до трёх "
    "миллиметров осадков, северо-восточный ветер, четыре метра в секунду.";

struct Heard {
    bool whole = false;
    std::string fallback;
    QByteArray mp3;
    int pieces = 0;
};

Heard speak(const voice::Voices& voices, const std::string& id, const std::string& text) {
    Heard heard;
    const voice::Spoken spoken =
        voices.speak(id, text, [&](const unsigned char* data, std::size_t size) {
            heard.mp3.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
            ++heard.pieces;
            return true;
        });
    heard.whole = spoken.whole;
    heard.fallback = spoken.fallback;
    return heard;
}

QByteArray espeakMp3(const std::string& text) {
    QByteArray mp3;
    voice::speakMp3(text, [&](const unsigned char* data, std::size_t size) {
        mp3.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        return true;
    });
    return mp3;
}

// A copy of the fetched data whose voice Elena is garbage from its first byte on: the same
// files, each as long as before, of a pattern no model has.
bool layBrokenElena(const RhvoiceData& data, const QString& folder) {
    const QString russian = data.dataFolder() + QStringLiteral("/languages/Russian");
    const QString elena = data.dataFolder() + QStringLiteral("/voices/elena");
    QDir().mkpath(folder + QStringLiteral("/languages/Russian"));
    for (const QString& name : QDir(russian).entryList(QDir::Files)) {
        if (!QFile::copy(russian + QLatin1Char('/') + name,
                         folder + QStringLiteral("/languages/Russian/") + name)) {
            return false;
        }
    }
    const QString voice = folder + QStringLiteral("/voices/elena");
    QDir().mkpath(voice);
    if (!QFile::copy(elena + QStringLiteral("/voice.info"),
                     voice + QStringLiteral("/voice.info"))) {
        return false;
    }
    for (const QString& rate : QDir(elena).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(voice + QLatin1Char('/') + rate);
        for (const QFileInfo& file :
             QDir(elena + QLatin1Char('/') + rate).entryInfoList(QDir::Files)) {
            QByteArray garbage(file.size(), '\0');
            for (qsizetype i = 0; i < garbage.size(); ++i) {
                garbage[i] = static_cast<char>((i * 7 + 3) % 251);
            }
            QFile out(voice + QLatin1Char('/') + rate + QLatin1Char('/') + file.fileName());
            if (!out.open(QIODevice::WriteOnly) || out.write(garbage) != garbage.size()) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

class TestRhvoice final : public QObject {
    Q_OBJECT

  private:
    RhvoiceData data_ = fetchedRhvoice();
    QTemporaryDir noSystemVoices_;

  private Q_SLOTS:
    void initTestCase() {
        // The library's own data folder is the system's; the cases speak only the fetched voices.
        qputenv("RHVOICE_DATA_PATH", noSystemVoices_.path().toLocal8Bit());
    }

    // Debian's fourteen Russian voices, by their Russian names, espeak-ng's last; the first
    // start's voice is Aleksandr.
    void listsTheVoices() {
        REQUIRE_RHVOICE(data_);
        const voice::Voices voices(data_.dataFolder().toStdString());
        QStringList names;
        for (const voice::VoiceName& name : voices.list()) {
            names.append(QString::fromStdString(name.id + "=" + name.russian));
        }
        QCOMPARE(names,
                 QStringList({"Aleksandr=Александр", "Aleksandr-hq=Александр, высокое качество",
                              "Anna=Анна", "Arina=Арина", "Artemiy=Артемий", "Victoria=Виктория",
                              "Vitaliy=Виталий", "Evgeniy-Rus=Евгений", "Elena=Елена",
                              "Irina=Ирина", "Mikhail=Михаил", "Pavel=Павел", "Tatiana=Татьяна",
                              "Yuriy=Юрий", "eSpeak=eSpeak"}));
        QCOMPARE(voices.best(), std::string("Aleksandr"));
        QVERIFY(voices.rhvoiceProblem().empty());
    }

    // Without RHVoice's voices the one voice is espeak-ng's, and it is the first start's.
    void noVoicesIsEspeakAlone() {
        QTemporaryDir empty;
        const voice::Voices voices(empty.path().toStdString());
        QCOMPARE(voices.list().size(), std::size_t{1});
        QCOMPARE(voices.best(), std::string(voice::kEspeakVoice));
        QVERIFY(!voices.rhvoiceProblem().empty());
    }

    void eachVoiceSpeaksAForecast_data() {
        QTest::addColumn<QString>("id");
        for (const char* id :
             {"Aleksandr", "Aleksandr-hq", "Anna", "Arina", "Artemiy", "Elena", "Evgeniy-Rus",
              "Irina", "Mikhail", "Pavel", "Tatiana", "Victoria", "Vitaliy", "Yuriy"}) {
            QTest::newRow(id) << QString::fromLatin1(id);
        }
    }

    // Whole MPEG audio as long as two days of a forecast take to say, which LAME's decoder reads
    // back into speech from its first decoded sample: the voice's leading silence is cut and the
    // Info frame first has the decoder skip the encoder's delay (50 ms), as for espeak-ng. The
    // first sample above the cut's bound (-54 dBFS) comes within 20 ms (measured 0-11 ms, the
    // encoding blurs so quiet a start); a loud one comes as the voice's own onset does, 10-30 ms
    // in for «В субботу».
    void eachVoiceSpeaksAForecast() {
        REQUIRE_RHVOICE(data_);
        QFETCH(QString, id);
        static const voice::Voices voices(data_.dataFolder().toStdString());
        const Heard heard = speak(voices, id.toStdString(), kForecast);
        QVERIFY2(heard.whole, heard.fallback.c_str());
        QVERIFY(heard.fallback.empty());
        const Mp3Frames frames = walkFrames(heard.mp3);
        QVERIFY2(frames.valid, qPrintable(frames.fault));
        // 45 words: RHVoice's voices say them in 15-25 s (measured 16.8-23.1 s).
        QVERIFY2(frames.seconds() > 12 && frames.seconds() < 30,
                 qPrintable(QString::number(frames.seconds())));
        const QByteArray samples = decodeMp3(heard.mp3);
        const double decoded = static_cast<double>(samples.size()) / 2 / kMp3SampleRate;
        QVERIFY2(std::abs(decoded - frames.seconds()) < 0.2, qPrintable(QString::number(decoded)));
        QVERIFY2(rms(samples) > 300, qPrintable(QString::number(rms(samples))));
        const qsizetype firstLoud = firstLoudSample(samples, 32);
        QVERIFY2(firstLoud >= 0 && firstLoud <= kMp3SampleRate / 50,
                 qPrintable(QString::number(firstLoud)));
    }

    // The first MP3 frames leave while the voice is still speaking the text.
    void firstFramesBeforeTheTextIsSpoken() {
        REQUIRE_RHVOICE(data_);
        const voice::RhvoiceEngine engine(data_.dataFolder().toStdString());
        std::atomic<bool> spokenWhole = false;
        bool firstBeforeEnd = false;
        qsizetype first = -1;
        qsizetype total = 0;
        int pieces = 0;
        const bool whole = voice::encodeMp3(
            [&](const voice::PcmSink& pcm) {
                const bool spoken = engine.speak("Elena", kForecast, pcm);
                spokenWhole = spoken;
                return spoken;
            },
            std::strlen(kForecast),
            [&](const unsigned char*, std::size_t size) {
                if (first < 0) {
                    first = static_cast<qsizetype>(size);
                    firstBeforeEnd = !spokenWhole;
                }
                total += static_cast<qsizetype>(size);
                ++pieces;
                return true;
            });
        QVERIFY(whole);
        QVERIFY2(firstBeforeEnd, "the first MP3 came after the whole text was spoken");
        QVERIFY2(pieces >= 20, qPrintable(QString::number(pieces)));
        QVERIFY(first * 20 < total);
    }

    // Two voices at once, each on its own thread, each as it is alone.
    void twoVoicesAtOnce() {
        REQUIRE_RHVOICE(data_);
        const voice::Voices voices(data_.dataFolder().toStdString());
        const Heard aleksandrAlone = speak(voices, "Aleksandr", kForecast);
        const Heard elenaAlone = speak(voices, "Elena", kForecast);
        Heard aleksandr;
        Heard elena;
        std::thread other([&] { aleksandr = speak(voices, "Aleksandr", kForecast); });
        elena = speak(voices, "Elena", kForecast);
        other.join();
        QVERIFY(aleksandr.whole && elena.whole);
        QCOMPARE(aleksandr.mp3, aleksandrAlone.mp3);
        QCOMPARE(elena.mp3, elenaAlone.mp3);
        QVERIFY(aleksandr.mp3 != elena.mp3);
    }

    // A voice that is not there: espeak-ng says so, then reads the forecast.
    void missingVoiceIsExplainedInEspeak() {
        REQUIRE_RHVOICE(data_);
        const voice::Voices voices(data_.dataFolder().toStdString());
        const Heard heard = speak(voices, "Nadezhda", kForecast);
        QVERIFY(heard.whole);
        QVERIFY(!heard.fallback.empty());
        const QByteArray expected = espeakMp3(
            "Голос Nadezhda недоступен: его данные не найдены или повреждены. Прогноз читает "
            "запасной голос. В субботу, девятнадцатого декабря: снег, от минус двенадцати до плюс "
            "трёх градусов, вероятность осадков двадцать процентов, северный ветер, три метра в "
            "секунду. В воскресенье, двадцатого декабря: гроза, от минус пяти до плюс десяти "
            "градусов, до трёх миллиметров осадков, северо-восточный ветер, четыре метра в "
            "секунду.");
        QVERIFY(walkFrames(heard.mp3).valid);
        QVERIFY2(std::abs(walkFrames(heard.mp3).seconds() - walkFrames(expected).seconds()) < 0.25,
                 qPrintable(QStringLiteral("%1 s, espeak-ng's %2 s")
                                .arg(walkFrames(heard.mp3).seconds())
                                .arg(walkFrames(expected).seconds())));
    }

    // A voice whose model files are damaged speaks nothing: espeak-ng explains, the others of
    // the same folder still speak.
    void damagedVoiceIsExplainedInEspeak() {
        REQUIRE_RHVOICE(data_);
        QTemporaryDir folder;
        QVERIFY(layBrokenElena(data_, folder.path()));
        const voice::Voices voices(folder.path().toStdString());
        QVERIFY(voices.has("Elena"));
        const Heard heard = speak(voices, "Elena", "Ясно.");
        QVERIFY(heard.whole);
        QVERIFY2(!heard.fallback.empty(), "no fallback");
        const QByteArray expected = espeakMp3(
            "Голос Елена недоступен: его данные не найдены или повреждены. Прогноз "
            "читает запасной голос. Ясно.");
        QVERIFY(std::abs(walkFrames(heard.mp3).seconds() - walkFrames(expected).seconds()) < 0.25);
    }

    void oddTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks") << QByteArray(" \t\n ");
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe\xc3 снег \xd0");
        QTest::newRow("Latin") << QByteArray("Weather forecast for Moscow, 5 m/s.");
        QTest::newRow("markup") << QByteArray("<speak><break time='10s'/>дождь</speak> &amp;");
        // RHVoice spells it out: a second of work a kilobyte.
        QTest::newRow("1 KB in one word") << QByteArray(1024, 'a');
    }

    // Any text gives whole MPEG audio, or nothing half-sent.
    void oddTexts() {
        REQUIRE_RHVOICE(data_);
        QFETCH(QByteArray, text);
        static const voice::Voices voices(data_.dataFolder().toStdString());
        const Heard heard = speak(voices, "Aleksandr", text.toStdString());
        if (heard.whole) {
            QVERIFY2(walkFrames(heard.mp3).valid, qPrintable(walkFrames(heard.mp3).fault));
        } else {
            QVERIFY(heard.mp3.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestRhvoice)
#include "test_rhvoice.moc"
