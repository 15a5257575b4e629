// SPDX-License-Identifier: GPL-3.0-or-later
// Places found by name through a fake of Open-Meteo's geocoding API on 127.0.0.1, answering in
// its documented format, and each of the ways it fails; the place written into the catalogue.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "support/fixture_files.h"
#include "support/forecast_server.h"
#include "world/geocoding.h"
#include "world/place_editing.h"

using namespace world;

namespace {

// As the API answers "Тула" with language=ru (fields it has that we do not read included).
const char* const kTula = R"({"results":[
 {"id":480562,"name":"Тула","latitude":54.19609,"longitude":37.61822,"elevation":160.0,
  "feature_code":"PPLA","country_code":"RU","admin1_id":480041,"timezone":"Europe/Moscow",
  "population":501169,"country_id":2017370,"country":"Россия","admin1":"Тульская область"},
 {"id":8504970,"name":"Тула","latitude":-14.9,"longitude":-40.2,"country_code":"BR",
  "country":"Бразилия"},
 {"id":1,"name":"","latitude":1,"longitude":1},
 {"id":2,"name":"Без широты","longitude":1},
 {"id":3,"name":"Вне Земли","latitude":91,"longitude":1},
 {"id":4,"name":"Строкой","latitude":"54.1","longitude":37.6}
],"generationtime_ms":0.9})";

GeocodingLimits shortLimits() {
    GeocodingLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(2000);
    limits.totalTimeout = std::chrono::milliseconds(2000);
    limits.stallTimeout = std::chrono::milliseconds(1000);
    limits.maxAnswer = std::size_t{64} * 1024;
    return limits;
}

}  // namespace

class GeocodingTest final : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir served_;
    std::unique_ptr<ForecastServer> server_;

    std::string base(const QString& folder) const {
        std::string address = server_->url(folder);
        if (address.ends_with('/')) {
            address.pop_back();  // no "/" at the end, as Open-Meteo's own base
        }
        return address;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(served_.isValid());
        QVERIFY(writeFixtureFile(served_.filePath(QStringLiteral("ok/v1/search")), kTula));
        QVERIFY(writeFixtureFile(served_.filePath(QStringLiteral("none/v1/search")),
                                 R"({"generationtime_ms":0.3})"));
        QVERIFY(writeFixtureFile(served_.filePath(QStringLiteral("not-json/v1/search")),
                                 "<html>502 Bad Gateway</html>"));
        QVERIFY(writeFixtureFile(served_.filePath(QStringLiteral("shape/v1/search")),
                                 R"({"results":"Тула"})"));
        QVERIFY(writeFixtureFile(
            served_.filePath(QStringLiteral("refused/v1/search")),
            R"({"error":true,"reason":"Parameter count must be between 1 and 100"})"));
        QVERIFY(writeFixtureFile(
            served_.filePath(QStringLiteral("large/v1/search")),
            QByteArray("{\"results\":[") + QByteArray(qsizetype{100} * 1024, ' ') + "]}"));
        server_ = std::make_unique<ForecastServer>(served_.path());
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    }

    void findsPlaces() {
        const Geocoding found = findPlaces(base(QStringLiteral("ok")), QStringLiteral(" Тула "),
                                           nullptr, shortLimits());
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        QCOMPARE(found.places.size(), std::size_t{2});  // the four broken entries left out
        QCOMPARE(found.places[0].description(), QStringLiteral("Тула, Тульская область, Россия"));
        QCOMPARE(found.places[0].countryCode, QStringLiteral("RU"));
        QCOMPARE(found.places[0].latitude, 54.19609);
        QCOMPARE(found.places[1].description(), QStringLiteral("Тула, Бразилия"));
        const QStringList asked = server_->requestsAfter(0);
        QVERIFY(!asked.isEmpty());
        QVERIFY2(
            asked.back().startsWith(QStringLiteral("/ok/v1/search?name=%D0%A2%D1%83%D0%BB%D0%B0&"
                                                   "count=10&language=ru")),
            qPrintable(asked.back()));
    }

    void failures_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing found") << "none"
                                       << "Тула"
                                       << "не найдено";
        QTest::newRow("not JSON") << "not-json"
                                  << "Тула"
                                  << "непонятный ответ";
        QTest::newRow("results of the wrong type") << "shape"
                                                   << "Тула"
                                                   << "непонятный ответ";
        QTest::newRow("the API's error") << "refused"
                                         << "Тула"
                                         << "непонятный ответ";
        QTest::newRow("error status") << "404"
                                      << "Тула"
                                      << "ошибкой 404";
        QTest::newRow("no answer") << "hang"
                                   << "Тула"
                                   << "не ответила вовремя";
        QTest::newRow("headers, then nothing") << "stall"
                                               << "Тула"
                                               << "не ответила вовремя";
        QTest::newRow("too long") << "large"
                                  << "Тула"
                                  << "слишком длинный ответ";
        QTest::newRow("nobody listens") << "down"
                                        << "Тула"
                                        << "недоступна";
        QTest::newRow("no name") << "ok"
                                 << "   "
                                 << "Введите название";
        QTest::newRow("no HTTP") << "garbage"
                                 << "Тула"
                                 << "не по протоколу HTTP";
        QTest::newRow("no address") << "bad address"
                                    << "Тула"
                                    << "неверный адрес";
    }

    void failures() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, message);
        std::string address;
        if (folder == QLatin1String("down")) {
            address = "http://127.0.0.1:9";  // discard: nothing listens there
        } else if (folder == QLatin1String("bad address")) {
            address = "ftp://127.0.0.1";
        } else if (folder == QLatin1String("hang") || folder == QLatin1String("stall") ||
                   folder == QLatin1String("404") || folder == QLatin1String("garbage")) {
            address = base(folder + QStringLiteral("/ok"));
        } else {
            address = base(folder);
        }
        const Geocoding found = findPlaces(address, name, nullptr, shortLimits());
        QVERIFY(found.places.empty());
        QVERIFY2(found.error.contains(message), qPrintable(found.error));
    }

    void cancelEndsTheLookup() {
        std::atomic<bool> cancelled{false};
        GeocodingLimits limits;  // the real ones: only the cancel ends it soon
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancelled = true;
        });
        const Geocoding found =
            findPlaces(base(QStringLiteral("hang/ok")), QStringLiteral("Тула"), &cancelled, limits);
        canceller.join();
        QVERIFY(found.places.empty());
        QVERIFY2(found.error.contains(QStringLiteral("отменён")), qPrintable(found.error));
    }

    void baseAddressSetting() {
        QTemporaryDir work;
        const QString ini = work.filePath(QStringLiteral("setings.ini"));
        const std::string file = QFile::encodeName(ini).toStdString();
        qunsetenv(kGeocodingEnvironment);
        QCOMPARE(geocodingBaseAddress(file), std::string(kGeocodingBaseAddress));
        QVERIFY(writeFixtureFile(ini, "[geocoding]\nbaseaddress = http://127.0.0.1:1/x\n"));
        QCOMPARE(geocodingBaseAddress(file), std::string("http://127.0.0.1:1/x"));
        qputenv(kGeocodingEnvironment, "http://127.0.0.1:2");
        QCOMPARE(geocodingBaseAddress(file), std::string("http://127.0.0.1:2"));
        qunsetenv(kGeocodingEnvironment);
    }

    // Into the database's folder of its country; a name taken by another place gets its region;
    // the same place again writes nothing.
    void addsFoundPlace() {
        QTemporaryDir work;
        const QString locations = work.filePath(QStringLiteral("Locations.xml"));
        QVERIFY(writeFixtureFile(locations, R"(<gweather format="1.0"><region><_name>Asia</_name>
<country><_name>Georgia</_name><iso-code>GE</iso-code>
<city><_name>Tbilisi</_name><coordinates>41.69 44.80</coordinates></city></country>
</region></gweather>)"));
        const std::string catalogue =
            QFile::encodeName(work.filePath(QStringLiteral("data"))).toStdString();
        const std::string database = QFile::encodeName(locations).toStdString();
        const FoundPlace batumi{QStringLiteral("Батуми"),
                                QStringLiteral("Аджария"),
                                QStringLiteral("Грузия"),
                                QStringLiteral("GE"),
                                41.64,
                                41.63};
        catalogue::AddReport report =
            addFoundPlace(catalogue, batumi, 47380, database, "/nonexistent.mo");
        QVERIFY2(report.ok, qPrintable(report.error));
        QCOMPARE(report.country, std::string("Georgia"));  // the database's name, untranslated here
        QCOMPARE(report.locality, std::string("Батуми"));
        QCOMPARE(contentOf(work.filePath(QStringLiteral("data/Georgia/Батуми.m3u"))),
                 QByteArray("http://127.0.0.1:47380/41.6400,41.6300/0.mp3\n"));
        QVERIFY(contentOf(work.filePath(QStringLiteral("data/.catalogue-made")))
                    .contains("GE 41.6400,41.6300\tGeorgia/Батуми.m3u"));

        report = addFoundPlace(catalogue, batumi, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok && report.existed);
        QCOMPARE(report.locality, std::string("Батуми"));

        FoundPlace other = batumi;
        other.latitude = 42.0;
        report = addFoundPlace(catalogue, other, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok && !report.existed);
        QCOMPARE(report.locality, std::string("Батуми (Аджария)"));
        FoundPlace noRegion = batumi;
        noRegion.region.clear();
        noRegion.latitude = 43.0;
        report = addFoundPlace(catalogue, noRegion, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok && !report.existed);
        QCOMPARE(report.locality, std::string("Батуми 2"));
        noRegion.latitude = 44.0;
        report = addFoundPlace(catalogue, noRegion, 47380, database, "/nonexistent.mo");
        QCOMPARE(report.locality, std::string("Батуми 3"));

        const FoundPlace tula{QStringLiteral("Тула"),
                              QStringLiteral("Тульская область"),
                              QStringLiteral("Россия"),
                              QStringLiteral("RU"),
                              54.19609,
                              37.61822};
        report = addFoundPlace(catalogue, tula, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok);
        QCOMPARE(contentOf(work.filePath(QStringLiteral("data/Россия/Тула.m3u"))),
                 QByteArray("http://127.0.0.1:47380/54.1961,37.6182/0.mp3\n"));

        const FoundPlace nameless{QStringLiteral("..."), {}, QStringLiteral("Россия"), {}, 1, 1};
        report = addFoundPlace(catalogue, nameless, 47380, database, "/nonexistent.mo");
        QVERIFY(!report.ok && !report.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(GeocodingTest)
#include "test_geocoding.moc"
