// SPDX-License-Identifier: GPL-3.0-or-later
// brisolt-forecasts' voices, with Debian's RHVoice fetched for the tests (support/rhvoice_data.h)
// as a private data folder of its settings: the first start speaks in RHVoice's best voice, each
// voice's forecast is kept apart, the choice is kept in the settings, a sample speaks in its
// voice, and only the user's own programs can choose: no request a page in a browser can send.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "net/http_get.h"
#include "support/forecast_service.h"
#include "support/mp3_check.h"
#include "support/open_meteo_fake.h"
#include "support/rhvoice_data.h"

namespace {

constexpr int kMoscowOffset = 10800;
const QString kForecastPath = QStringLiteral("55.7558,37.6173/0.mp3");

struct Reply {
    long status = 0;
    QByteArray body;
};

Reply send(const QString& url, const net::HttpRequest& request) {
    Reply reply;
    net::TransferLimits limits;
    limits.totalTimeout = std::chrono::seconds(60);
    const net::TransferResult result = net::httpRequest(
        url.toStdString(), request, limits, [&](const char* data, std::size_t size) {
            reply.body.append(data, static_cast<qsizetype>(size));
            return true;
        });
    reply.status = result.status;
    return reply;
}

Reply get(const QString& url) {
    return send(url, {});
}

net::HttpRequest choosing(const QByteArray& voice) {
    return {
        "PUT", {"Content-Type: application/json"}, "{\"voice\": \"" + voice.toStdString() + "\"}"};
}

// A data folder of data's Russian language and its voices Aleksandr and Elena, but for Elena's
// model files, cut to their first kilobyte: RHVoice breaks off in them (a segmentation fault) as
// soon as it speaks in her. Links to data's files but for those.
bool layCutElena(const RhvoiceData& data, const QString& root) {
    const QString from = data.dataFolder();
    const QString to = RhvoiceData{root, {}}.dataFolder();
    if (!QDir().mkpath(to + QStringLiteral("/voices")) ||
        !QFile::link(from + QStringLiteral("/languages"), to + QStringLiteral("/languages")) ||
        !QFile::link(from + QStringLiteral("/voices/aleksandr"),
                     to + QStringLiteral("/voices/aleksandr"))) {
        return false;
    }
    QDirIterator files(from + QStringLiteral("/voices/elena"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(copy).path())) {
            return false;
        }
        if (!file.endsWith(QStringLiteral(".pdf"))) {
            if (!QFile::link(file, copy)) {
                return false;
            }
            continue;
        }
        QFile in(file);
        QFile out(copy);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
            out.write(in.read(1024)) != 1024) {
            return false;
        }
    }
    return true;
}

QString currentVoice(const ForecastService& service) {
    const Reply reply = get(service.url(QStringLiteral("voices")));
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("current")).toString();
}

}  // namespace

class TestServiceVoices final : public QObject {
    Q_OBJECT

  private:
    RhvoiceData data_ = fetchedRhvoice();
    QTemporaryDir noSystemVoices_;
    OpenMeteoFake fake_;
    ForecastService service_;

    bool startService(ForecastService& service, const QString& chosen = {}) {
        if (!writeVoiceSettings(service.settingsFile(), data_, chosen)) {
            return false;
        }
        return service.start(
            {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())});
    }

  private Q_SLOTS:
    void initTestCase() {
        REQUIRE_RHVOICE(data_);
        // Only the fetched voices, also where the system has its own.
        qputenv("RHVOICE_DATA_PATH", noSystemVoices_.path().toLocal8Bit());
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(kMoscowOffset).date();
        QVERIFY(fake_.setAnswer(QStringLiteral("v1/forecast"),
                                answerBytes(openMeteoForecast(today, 16, kMoscowOffset))));
        QVERIFY2(startService(service_), qPrintable(service_.errorString()));
    }

    // Each voice by its id and Russian name, espeak-ng's last; the first start's is Aleksandr.
    void voicesListed() {
        const Reply reply = get(service_.url(QStringLiteral("voices")));
        QCOMPARE(reply.status, 200);
        const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(object.value(QStringLiteral("current")).toString(), QStringLiteral("Aleksandr"));
        const QJsonArray voices = object.value(QStringLiteral("voices")).toArray();
        QCOMPARE(voices.size(), 15);
        QCOMPARE(voices.first().toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Александр"));
        QCOMPARE(voices.at(8).toObject().value(QStringLiteral("id")).toString(),
                 QStringLiteral("Elena"));
        QCOMPARE(voices.at(8).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Елена"));
        QCOMPARE(voices.last().toObject().value(QStringLiteral("id")).toString(),
                 QStringLiteral("eSpeak"));
    }

    // The forecast of each voice is its own, and kept apart: back in the first voice, the first
    // MP3 comes whole from memory.
    void eachVoiceItsOwnForecast() {
        const QString url = service_.url(kForecastPath);
        const Reply aleksandr = get(url);
        QCOMPARE(aleksandr.status, 200);
        QVERIFY2(walkFrames(aleksandr.body).valid, qPrintable(walkFrames(aleksandr.body).fault));
        QCOMPARE(send(service_.url(QStringLiteral("voice")), choosing("eSpeak")).status, 200);
        const Reply espeak = get(url);
        QVERIFY(walkFrames(espeak.body).valid);
        QVERIFY(espeak.body != aleksandr.body);
        QCOMPARE(send(service_.url(QStringLiteral("voice")), choosing("Aleksandr")).status, 200);
        // Whole from memory: the same audio, after an Info frame that now gives its exact length.
        QCOMPARE(audioFrames(get(url).body), audioFrames(aleksandr.body));
        QVERIFY(service_.log().contains(QStringLiteral("голос прогнозов: eSpeak")));
    }

    // The choice is kept in the settings file and survives a restart.
    void choiceKept() {
        QCOMPARE(send(service_.url(QStringLiteral("voice")), choosing("Elena")).status, 200);
        QCOMPARE(currentVoice(service_), QStringLiteral("Elena"));
        QFile settings(service_.settingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("name=Elena"));
        settings.close();
        QVERIFY(service_.stop());
        QVERIFY2(service_.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service_.errorString()));
        QCOMPARE(currentVoice(service_), QStringLiteral("Elena"));
    }

    // A short sample in the voice asked for, whatever the current one; none of an unknown voice.
    void sampleInItsVoice() {
        const Reply irina = get(service_.url(QStringLiteral("voices/Irina.mp3")));
        QCOMPARE(irina.status, 200);
        const Mp3Frames frames = walkFrames(irina.body);
        QVERIFY2(frames.valid, qPrintable(frames.fault));
        // «Прогноз погоды читает голос Ирина.»: 2-4 s.
        QVERIFY2(frames.seconds() > 1.5 && frames.seconds() < 5,
                 qPrintable(QString::number(frames.seconds())));
        QVERIFY(get(service_.url(QStringLiteral("voices/Pavel.mp3"))).body != irina.body);
        QCOMPARE(get(service_.url(QStringLiteral("voices/Nadezhda.mp3"))).status, 404);
        QCOMPARE(get(service_.url(QStringLiteral("voices/..%2Fx.mp3"))).status, 404);
    }

    // A forecast and a sample of another voice at once: each whole, each as alone.
    void twoVoicesAtOnce() {
        const QString forecast = service_.url(QStringLiteral("59.9386,30.3141/1.mp3"));
        const QString sample = service_.url(QStringLiteral("voices/Anna.mp3"));
        Reply first;
        Reply second;
        std::thread other([&] { first = get(forecast); });
        second = get(sample);
        other.join();
        QCOMPARE(first.status, 200);
        QCOMPARE(second.status, 200);
        QVERIFY(walkFrames(first.body).valid && walkFrames(second.body).valid);
        QCOMPARE(audioFrames(get(forecast).body), audioFrames(first.body));
        QCOMPARE(audioFrames(get(sample).body), audioFrames(second.body));
    }

    // What a page in a browser could send, and what is no choice at all, changes nothing.
    void refusedChanges_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray elena = R"({"voice": "Pavel"})";
        const QStringList json{QStringLiteral("Content-Type: application/json")};
        QTest::newRow("from a page (Origin)")
            << "voice"
            << "PUT" << (json + QStringList{"Origin: http://example.org"}) << elena << 403;
        QTest::newRow("another host name bound to 127.0.0.1")
            << "voice"
            << "PUT" << (json + QStringList{"Host: example.org:8080"}) << elena << 403;
        QTest::newRow("a form's type")
            << "voice"
            << "PUT" << QStringList{"Content-Type: application/x-www-form-urlencoded"}
            << QByteArray("voice=Pavel") << 403;
        QTest::newRow("text/plain")
            << "voice"
            << "PUT" << QStringList{"Content-Type: text/plain"} << elena << 403;
        QTest::newRow("a form's POST") << "voice"
                                       << "POST" << json << elena << 405;
        QTest::newRow("GET") << "voice"
                             << "GET" << QStringList() << QByteArray() << 405;
        QTest::newRow("preflight")
            << "voice"
            << "OPTIONS"
            << QStringList{"Origin: http://example.org", "Access-Control-Request-Method: PUT"}
            << QByteArray() << 405;
        QTest::newRow("PUT elsewhere") << "voices"
                                       << "PUT" << json << elena << 405;
        QTest::newRow("no JSON") << "voice"
                                 << "PUT" << json << QByteArray("Pavel") << 400;
        QTest::newRow("no voice") << "voice"
                                  << "PUT" << json << QByteArray(R"({"name": "Pavel"})") << 400;
        QTest::newRow("unknown voice")
            << "voice"
            << "PUT" << json << QByteArray(R"({"voice": "Nadezhda"})") << 400;
        QTest::newRow("a long body") << "voice"
                                     << "PUT" << json << QByteArray(5000, ' ') << 413;
    }
    void refusedChanges() {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QStringList, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QString before = currentVoice(service_);
        net::HttpRequest request{method.toStdString(), {}, body.toStdString()};
        for (const QString& header : headers) {
            request.headers.push_back(header.toStdString());
        }
        QCOMPARE(send(service_.url(path), request).status, status);
        QCOMPARE(currentVoice(service_), before);
        // No answer ever allows another site's page to ask.
        QVERIFY(!service_.log().contains(QStringLiteral("Access-Control")));
    }

    // A voice chosen once and no longer installed: espeak-ng says so, then reads the forecast.
    void missingVoiceExplained() {
        ForecastService service;
        QVERIFY2(startService(service, QStringLiteral("Nadezhda")),
                 qPrintable(service.errorString()));
        QCOMPARE(currentVoice(service), QStringLiteral("Nadezhda"));
        const Reply reply = get(service.url(kForecastPath));
        QCOMPARE(reply.status, 200);
        QVERIFY(walkFrames(reply.body).valid);
        QVERIFY(service.log().contains(QStringLiteral("the voice Nadezhda could not speak")));
    }

    // A voice whose data crash its speech engine: the service goes on, espeak-ng says so and
    // reads the forecast, and the other voices still speak.
    void crashingVoiceExplained() {
        QTemporaryDir folder;
        QVERIFY(layCutElena(data_, folder.path()));
        ForecastService service;
        QVERIFY(writeVoiceSettings(service.settingsFile(), RhvoiceData{folder.path(), {}},
                                   QStringLiteral("Elena")));
        QVERIFY2(service.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service.errorString()));
        const Reply reply = get(service.url(kForecastPath));
        QCOMPARE(reply.status, 200);
        const Mp3Frames frames = walkFrames(reply.body);
        QVERIFY2(frames.valid, qPrintable(frames.fault));
        QVERIFY(service.log().contains(
            QStringLiteral("the voice Elena could not speak (its engine process broke off")));
        const Reply aleksandr = get(service.url(QStringLiteral("voices/Aleksandr.mp3")));
        QCOMPARE(aleksandr.status, 200);
        QVERIFY(walkFrames(aleksandr.body).valid);
        QVERIFY(service.stop());
    }
};

QTEST_GUILESS_MAIN(TestServiceVoices)
#include "test_service_voices.moc"
