// SPDX-License-Identifier: GPL-3.0-or-later
// Places found by name through a fake of Open-Meteo's geocoding API on 127.0.0.1, answering in
// its documented format, and each of the ways it fails; the place written into the catalogue.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "catalogue/catalogue.h"
#include "support/fixture_files.h"
#include "support/open_meteo_fake.h"
#include "world/geocoding.h"
#include "world/place_editing.h"

using namespace world;
using namespace std::chrono_literals;

namespace {

// Each lookup test hands a JSON body to one shared local server, calls findPlaces against its
// address, and checks either the places that come back or the error text. A fault name put into
// the server's address makes it misbehave, so one body can serve many failures. The later tests
// pass a found place on to addFoundPlace and read the resulting folders and playlists back from a
// temporary directory. One test runs the built command-line program instead, to compare its whole
// output. The server must be running before the rest, which initTestCase checks.
const QString kSearch = QStringLiteral("v1/search");

// As the API answers "Тула" with language=ru, and after its two places four broken entries that
// are left out: no name, no latitude, a latitude past the pole, a latitude given as text.
QByteArray tulaAnswer() {
    // The second place has no admin1, so the answer also covers a description built without a
    // region.
    QJsonObject answer = openMeteoSearch({{.name = QStringLiteral("Тула"),
                                           .latitude = 54.19609,
                                           .longitude = 37.61822,
                                           .country = QStringLiteral("Россия"),
                                           .countryCode = QStringLiteral("RU"),
                                           .admin1 = QStringLiteral("Тульская область"),
                                           .timezone = QStringLiteral("Europe/Moscow"),
                                           .population = 501169},
                                          {.name = QStringLiteral("Тула"),
                                           .latitude = -14.9,
                                           .longitude = -40.2,
                                           .country = QStringLiteral("Бразилия"),
                                           .countryCode = QStringLiteral("BR")}});
    // toArray() gives a copy, so the entries appended below reach the answer only through the
    // insert() at the end.
    QJsonArray results = answer.value(QStringLiteral("results")).toArray();
    // Each broken entry has a single fault: here the coordinates are valid and only the name is
    // empty, so nothing else can be the reason it is left out.
    results.append(QJsonObject{{"id", 1}, {"name", ""}, {"latitude", 1}, {"longitude", 1}});
    results.append(QJsonObject{{"id", 2}, {"name", "Без широты"}, {"longitude", 1}});
    results.append(
        QJsonObject{{"id", 3}, {"name", "Вне Земли"}, {"latitude", 91}, {"longitude", 1}});
    // The number inside the text would be a valid latitude; the entry is left out because of the
    // JSON type alone, not the value.
    results.append(
        QJsonObject{{"id", 4}, {"name", "Строкой"}, {"latitude", "54.1"}, {"longitude", 37.6}});
    answer.insert(QStringLiteral("results"), results);
    return answerBytes(answer);
}

// The real limits, but for the answer's size, smaller than the "too long" answer below; a
// bound of its own for a row that waits for a time-out.
GeocodingLimits limits(std::chrono::milliseconds timeout = 0ms) {
    // A default-constructed GeocodingLimits holds the real limits; only the fields assigned below
    // differ from them.
    GeocodingLimits limits;
    // 65536 bytes, while the "too long" row serves 12 + 102400 + 2 = 102414 bytes.
    limits.maxAnswer = std::size_t{64} * 1024;
    // Zero keeps the real time-outs. A positive value goes into both, so a row ends soon whether
    // the server sends nothing at all or stops after the headers.
    if (timeout > 0ms) {
        limits.totalTimeout = timeout;
        limits.stallTimeout = timeout;
    }
    return limits;
}

}  // namespace

// Qt Test runs each private slot as a test, except initTestCase, which runs first, and the _data
// slots, which supply rows to the slot of the same name. The server is shared by all of them, so a
// test that depends on an answer sets it itself before looking up.
class GeocodingTest final : public QObject {
    Q_OBJECT

  private:
    OpenMeteoFake fake_;

  private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining test functions, so a server that couldn't
    // start is reported once, with its own error text.
    void initTestCase() { QVERIFY2(fake_.isRunning(), qPrintable(fake_.errorString())); }

    void findsPlaces() {
        QVERIFY(fake_.setAnswer(kSearch, tulaAnswer()));
        // The spaces around the name are deliberate: the query checked below begins with the
        // encoded letters alone, with no encoded space.
        const Geocoding found =
            findPlaces(fake_.base(), QStringLiteral(" Тула "), nullptr, limits());
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        // QCOMPARE leaves the function when it fails, so this check also keeps the indexing below
        // within range.
        QCOMPARE(found.places.size(), std::size_t{2});  // the four broken entries left out
        QCOMPARE(found.places[0].description(), QStringLiteral("Тула, Тульская область, Россия"));
        QCOMPARE(found.places[0].countryCode, QStringLiteral("RU"));
        QCOMPARE(found.places[0].latitude, 54.19609);
        // With no region in the entry, the description goes straight from name to country, with no
        // empty part between commas.
        QCOMPARE(found.places[1].description(), QStringLiteral("Тула, Бразилия"));
        const QStringList asked = fake_.queries(kSearch);
        QVERIFY(!asked.isEmpty());
        // Т, у, л, а are percent-encoded as UTF-8, two bytes each. Only the start of the query is
        // compared, so parameters after the language may change without breaking the test.
        QVERIFY2(asked.back().startsWith(
                     QStringLiteral("name=%D0%A2%D1%83%D0%BB%D0%B0&count=10&language=ru")),
                 qPrintable(asked.back()));
    }

    // Each row: the answer served, the fault in front of the path (or another address), the name
    // looked up, a bound for a row that waits for a time-out, and what the error says.
    void failures_data() {
        // The values streamed into each row must follow the order and types of these columns;
        // failures() fetches them by name.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("timeout");  // ms; 0: the real limits
        QTest::addColumn<QString>("message");
        const QByteArray tula = tulaAnswer();
        // Without an argument this gives the plain address of the server; with one, the address
        // under which it shows that fault.
        const auto at = [this](const QString& fault = {}) {
            return QString::fromStdString(fake_.base(fault));
        };
        // A well-formed answer without places still counts as an error, so a caller can tell it
        // from success by the error text alone.
        QTest::newRow("nothing found")
            << answerBytes(openMeteoSearch({})) << at() << "Тула" << 0 << "не найдено";
        QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>") << at() << "Тула"
                                  << 0 << "непонятный ответ";
        // Valid JSON, but results is a string and not an array, so it must not pass for an empty
        // list.
        QTest::newRow("results of the wrong type")
            << QByteArray(R"({"results":"Тула"})") << at() << "Тула" << 0 << "непонятный ответ";
        QTest::newRow("the API's error")
            << answerBytes(openMeteoError("Parameter count must be between 1 and 100")) << at()
            << "Тула" << 0 << "непонятный ответ";
        // The same body as in the row above, now sent with status 400: the message then names the
        // status instead of calling the answer incomprehensible.
        QTest::newRow("the API's error status")
            << answerBytes(openMeteoError("Parameter count must be between 1 and 100"))
            << at("status=400") << "Тула" << 0 << "ошибкой 400";
        // The body holds two usable places, yet none may be returned: the status decides before
        // the content does.
        QTest::newRow("error status") << tula << at("404") << "Тула" << 0 << "ошибкой 404";
        QTest::newRow("no answer") << tula << at("hang") << "Тула" << 300 << "не ответила вовремя";
        QTest::newRow("headers, then nothing")
            << tula << at("stall") << "Тула" << 300 << "не ответила вовремя";
        QTest::newRow("cut off") << tula << at("break") << "Тула" << 0 << "прервалась";
        // Spaces inside an array are valid JSON, so this would parse as an empty list. Only its
        // size, 102414 bytes against the 65536 allowed, can bring the expected message.
        QTest::newRow("too long") << QByteArray("{\"results\":[") +
                                         QByteArray(qsizetype{100} * 1024, ' ') + "]}"
                                  << at() << "Тула" << 0 << "слишком длинный ответ";
        QTest::newRow("nobody listens")
            << tula << QString::fromStdString(closedBaseAddress()) << "Тула" << 0 << "недоступна";
        // The server would answer with places, so the error has to come from the name, which is
        // nothing but spaces.
        QTest::newRow("no name") << tula << at() << "   " << 0 << "Введите название";
        QTest::newRow("no HTTP") << tula << at("garbage") << "Тула" << 0 << "не по протоколу HTTP";
        QTest::newRow("no address") << tula << "ftp://127.0.0.1"
                                    << "Тула" << 0 << "неверный адрес";
    }

    void failures() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(int, timeout);
        QFETCH(QString, message);
        QVERIFY(fake_.setAnswer(kSearch, answer));
        // A timeout column of 0 becomes 0ms, which limits() takes as "keep the real time-outs".
        const Geocoding found = findPlaces(address.toStdString(), name, nullptr,
                                           limits(std::chrono::milliseconds(timeout)));
        // A failed lookup must not hand over places next to its error, not even those read before
        // the fault.
        QVERIFY(found.places.empty());
        // The row gives only a distinctive part of the message, so the wording around it is free
        // to change.
        QVERIFY2(found.error.contains(message), qPrintable(found.error));
    }

    void cancelEndsTheLookup() {
        // Written by the second thread while findPlaces reads it, hence atomic. It is declared
        // before the thread, which holds a reference to it.
        std::atomic<bool> cancelled{false};
        GeocodingLimits limits;  // the real ones: only the cancel ends it soon
        std::thread canceller([&] {
            // The pause lets the lookup get as far as waiting on the silent server, so the flag
            // interrupts a wait rather than being set from the start.
            std::this_thread::sleep_for(100ms);
            cancelled = true;
        });
        const Geocoding found = findPlaces(fake_.base(QStringLiteral("hang")),
                                           QStringLiteral("Тула"), &cancelled, limits);
        // The join comes before the checks because a failing QVERIFY returns at once, and
        // destroying a thread that is still joinable ends the whole process.
        canceller.join();
        QVERIFY(found.places.empty());
        // The text tells a cancelled lookup from one that merely timed out, whose message is "не
        // ответила вовремя".
        QVERIFY2(found.error.contains(QStringLiteral("отменён")), qPrintable(found.error));
    }

    void baseAddressSetting() {
        QTemporaryDir work;
        const QString ini = work.filePath(QStringLiteral("setings.ini"));
        const std::string file = QFile::encodeName(ini).toStdString();
        // A value inherited from the shell would win over the file, as the last comparison shows,
        // so it is removed before the default and the file are tried.
        qunsetenv(kGeocodingEnvironment);
        // The settings file doesn't exist yet at this point, so the built-in address is expected.
        QCOMPARE(geocodingBaseAddress(file), std::string(kGeocodingBaseAddress));
        QVERIFY(writeFixtureFile(ini, "[geocoding]\nbaseaddress = http://127.0.0.1:1/x\n"));
        QCOMPARE(geocodingBaseAddress(file), std::string("http://127.0.0.1:1/x"));
        // The file still names port 1, so getting port 2 back proves that the environment takes
        // precedence over it.
        qputenv(kGeocodingEnvironment, "http://127.0.0.1:2");
        QCOMPARE(geocodingBaseAddress(file), std::string("http://127.0.0.1:2"));
        // The variable belongs to the whole process and would otherwise stay set for the tests
        // that follow.
        qunsetenv(kGeocodingEnvironment);
    }

    // Names from the answer are shown, printed and spoken without control and format
    // characters, and a long one is cut to what the file system takes with the catalogue's
    // temporary names: every row is added, and listed under the name it was written as.
    void hostileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("file");
        // Only the control characters themselves go: without its ESC, the colour sequence is left
        // as the plain text "[31m".
        QTest::newRow("escape sequence, DEL, NUL")
            << QStringLiteral("Evil\x01\x1b[31mRed\x7f Name") + QChar(0) + "end"
            << ""
            << "Evil[31mRed Nameend, Россия"
            << "Evil[31mRed Nameend";
        // U+009B alone opens a terminal sequence, just as ESC with "[" does, so it must be dropped
        // too; "2J" then remains as ordinary letters.
        QTest::newRow("C1 control") << "Ки\u009B2Jев"
                                    << ""
                                    << "Ки2Jев, Россия"
                                    << "Ки2Jев";
        // The region is cleaned like the name. It appears in the description but not in the file
        // name, since no other place has taken "Тула".
        QTest::newRow("right-to-left override in the region") << "Тула"
                                                              << "Обл\u202Eасть"
                                                              << "Тула, Область, Россия"
                                                              << "Тула";
        // The two characters are treated differently: the zero-width space disappears without a
        // trace, while the line break becomes a space, so the words don't run together.
        QTest::newRow("zero width, line break") << "Ро\u200Bм\nград"
                                                << ""
                                                << "Ром град, Россия"
                                                << "Ром град";
        // The description keeps all 120 letters; only the file name is cut. At two UTF-8 bytes a
        // letter, the 100 that remain take 200 bytes.
        QTest::newRow("120 Cyrillic letters")
            << QString(120, QChar(u'ж')) << "" << QString(120, QChar(u'ж')) + ", Россия"
            << QString(100, QChar(u'ж'));
        // At three bytes a character, 66 take 198 bytes and a 67th would make 201, so the cut
        // falls on a whole character below 200 bytes.
        QTest::newRow("85 CJK characters")
            << QString(85, QChar(u'北')) << "" << QString(85, QChar(u'北')) + ", Россия"
            << QString(66, QChar(u'北'));
        // An emoji takes four UTF-8 bytes and two QChars, so 50 of them are 200 bytes and 100
        // QChars; the cut must not split a surrogate pair.
        QTest::newRow("60 emoji") << QString::fromUtf8("😀").repeated(60) << ""
                                  << QString::fromUtf8("😀").repeated(60) + ", Россия"
                                  << QString::fromUtf8("😀").repeated(50);
    }

    void hostileNames() {
        QFETCH(QString, name);
        QFETCH(QString, region);
        QFETCH(QString, shown);
        QFETCH(QString, file);
        QVERIFY(fake_.setAnswer(kSearch, answerBytes(openMeteoSearch({{.name = name,
                                                                       .latitude = 54.2,
                                                                       .longitude = 37.6,
                                                                       .country = "Россия",
                                                                       .admin1 = region}}))));
        // The name asked for doesn't matter here: the server returns the answer set above, and it
        // is the name in that answer which is tested.
        const Geocoding found = findPlaces(fake_.base(), QStringLiteral("x"), nullptr, limits());
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        QCOMPARE(found.places.size(), std::size_t{1});
        QCOMPARE(found.places[0].description(), shown);
        QTemporaryDir work;
        const std::string catalogue =
            QFile::encodeName(work.filePath(QStringLiteral("data"))).toStdString();
        // Neither database file exists, so the country's folder takes its name from the place
        // itself.
        const catalogue::AddReport report =
            addFoundPlace(catalogue, found.places[0], 47380, "/nonexistent.xml", "/nonexistent.mo");
        QVERIFY2(report.ok, qPrintable(report.error));
        QCOMPARE(QString::fromStdString(report.locality), file);
        // Comparing the whole list also shows that no second entry, such as a leftover temporary
        // name, is listed as a place.
        QCOMPARE(catalogue::ListLocalities("Россия", catalogue),
                 std::vector<std::string>{file.toStdString()});
        // The playlist is found under the shortened name plus ".m3u", and its address carries the
        // coordinates with four decimals: 54.2 becomes 54.2000.
        QCOMPARE(catalogue::ReadForecastAddress("Россия", file.toStdString() + ".m3u", catalogue),
                 std::string("http://127.0.0.1:47380/54.2000,37.6000/0.mp3"));
    }

    // What brisolt-catalogue add prints on the terminal: no escape sequence of the answer's.
    void addPrintsPlainNames() {
        // Besides a colour sequence, the name carries one that sets the terminal's window title,
        // ended by BEL.
        QVERIFY(fake_.setAnswer(
            kSearch,
            answerBytes(openMeteoSearch({{.name = QStringLiteral("Evil\x1b[31mRed\x1b]0;title\x07"),
                                          .latitude = 1,
                                          .longitude = 2,
                                          .country = QStringLiteral("Россия")}}))));
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QProcess command;
        command.start(
            QStringLiteral(BRISOLT_BINARY_DIR "/brisolt-catalogue"),
            {QStringLiteral("--catalogue"), data, QStringLiteral("--geocoding"),
             QString::fromStdString(fake_.base()), QStringLiteral("--locations"),
             QStringLiteral("/nonexistent.xml"), QStringLiteral("add"), QStringLiteral("Evil")});
        // False if the program couldn't start or is still running after 20 seconds; the exit code
        // means something only once it has finished.
        QVERIFY(command.waitForFinished(20000));
        QCOMPARE(command.exitCode(), 0);
        // The whole output is compared, so any extra line or surviving control character fails the
        // test. The path is printed too, and must be as plain as the name.
        QCOMPARE(QString::fromUtf8(command.readAllStandardOutput()),
                 QStringLiteral("Добавлено: Evil[31mRed]0;title, Россия — %1/Россия/"
                                "Evil[31mRed]0;title.m3u\n")
                     .arg(data));
    }

    // Into the database's folder of its country; a name taken by another place gets its region;
    // the same place again writes nothing.
    void addsFoundPlace() {
        QTemporaryDir work;
        const QString locations = work.filePath(QStringLiteral("Locations.xml"));
        // The database knows Georgia but not Batumi, so the place is new while its country is
        // already there.
        QVERIFY(writeFixtureFile(locations, R"(<gweather format="1.0"><region><_name>Asia</_name>
<country><_name>Georgia</_name><iso-code>GE</iso-code>
<city><_name>Tbilisi</_name><coordinates>41.69 44.80</coordinates></city></country>
</region></gweather>)"));
        const std::string catalogue =
            QFile::encodeName(work.filePath(QStringLiteral("data"))).toStdString();
        const std::string database = QFile::encodeName(locations).toStdString();
        // The values go by position: name, region, country, country code, latitude, longitude.
        // Country and database entry share only the code GE, since the names "Грузия" and
        // "Georgia" differ.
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
        // The catalogue's own record ties the country code and coordinates to the file's relative
        // path, with a tab between them.
        QVERIFY(contentOf(work.filePath(QStringLiteral("data/.catalogue-made")))
                    .contains("GE 41.6400,41.6300\tGeorgia/Батуми.m3u"));

        // Same name and same coordinates: reported as a success with existed set, and under the
        // name it already has, not a numbered one.
        report = addFoundPlace(catalogue, batumi, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok && report.existed);
        QCOMPARE(report.locality, std::string("Батуми"));

        // Only the latitude differs, which is enough to make it another place; "Батуми" is taken,
        // so the region is added in brackets.
        FoundPlace other = batumi;
        other.latitude = 42.0;
        report = addFoundPlace(catalogue, other, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok && !report.existed);
        QCOMPARE(report.locality, std::string("Батуми (Аджария)"));
        // Without a region to tell it apart, the place gets a number, counted from 2 because the
        // plain name stands for the first.
        FoundPlace noRegion = batumi;
        noRegion.region.clear();
        noRegion.latitude = 43.0;
        report = addFoundPlace(catalogue, noRegion, 47380, database, "/nonexistent.mo");
        QVERIFY(report.ok && !report.existed);
        QCOMPARE(report.locality, std::string("Батуми 2"));
        // Yet another latitude, with "Батуми 2" now taken as well, so the count moves on to 3.
        noRegion.latitude = 44.0;
        report = addFoundPlace(catalogue, noRegion, 47380, database, "/nonexistent.mo");
        QCOMPARE(report.locality, std::string("Батуми 3"));

        // The database has no entry for RU, so the folder is named by the place's own country. The
        // coordinates are rounded to four decimals: 54.19609 gives 54.1961 and 37.61822 gives
        // 37.6182.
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

        // A name of nothing but dots is refused with an error text, instead of being written under
        // some substitute name.
        const FoundPlace nameless{QStringLiteral("..."), {}, QStringLiteral("Россия"), {}, 1, 1};
        report = addFoundPlace(catalogue, nameless, 47380, database, "/nonexistent.mo");
        QVERIFY(!report.ok && !report.error.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(GeocodingTest)
#include "test_geocoding.moc"
