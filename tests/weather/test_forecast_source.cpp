// SPDX-License-Identifier: GPL-3.0-or-later
// ForecastSource against a fake Open-Meteo on 127.0.0.1: the request it sends, the hour it keeps
// a forecast, the old forecast it falls back on and why, a cache file that is corrupt or can't be
// written, two requests at once, redirects and https.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "support/fixture_files.h"
#include "support/open_meteo_fake.h"
#include "support/test_ca.h"
#include "support/unprivileged.h"
#include "weather/forecast_source.h"

// A test sets the clock now_, asks a ForecastSource for a place, then checks the result, the
// requests the fake has counted and the files in the cache folder. The folder is what sources
// share: a second source over the same folder, even with another server address, knows of an
// earlier forecast only through the file kept there. The fake in fake_ lives for the whole run and
// its counts go on growing, so tests compare with a count taken beforehand, while tests that need
// a faulty, slow or https server start one of their own. Declaring the error as a metatype lets it
// stand in a column of the test tables.
Q_DECLARE_METATYPE(weather::FetchError)

namespace {

// The kept files that corruptCacheFile_data() and cacheWithinBounds() spell out hold this number
// as text, and the good answer begins on this day, so a change here has to be made there too.
constexpr std::int64_t kStart = 1797660000;  // 19 December 2026, 06:00 UTC
constexpr std::int64_t kHour = 3600;
// The coordinates come back as text in the tests below: in the name of the cache file, in the
// expected log messages and in the query filter for latitude=55.7558.
const weather::Place kMoscow{55.7558, 37.6173};
// The path under which the fake is given its answer, counts its requests and lists their queries.
const QString kForecast = QStringLiteral("v1/forecast");

// QCOMPARE prints strings when they differ, so comparing names shows which error came instead of
// only that the two were unequal.
QString nameOf(weather::FetchError error) {
    // There is no default case, so a compiler can warn when an error is added to the enum and not
    // here.
    switch (error) {
        case weather::FetchError::None:
            return QStringLiteral("None");
        case weather::FetchError::CannotConnect:
            return QStringLiteral("CannotConnect");
        case weather::FetchError::TimedOut:
            return QStringLiteral("TimedOut");
        case weather::FetchError::ServiceError:
            return QStringLiteral("ServiceError");
        case weather::FetchError::BadAnswer:
            return QStringLiteral("BadAnswer");
        case weather::FetchError::TooManyPlaces:
            return QStringLiteral("TooManyPlaces");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("?");
}

// Turns the layer's log on for a test, so that its reasons can be expected.
auto weatherLog() {
    // The guard returned below takes the rule away again when it goes out of scope. The caller
    // must keep it in a named variable: a discarded guard would run at once and the rule would be
    // gone before the request.
    QLoggingCategory::setFilterRules(QStringLiteral("brisolt.weather.info=true"));
    return qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
}

}  // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test function and again
// for each of its data rows. A slot named like a test with _data at the end fills the table for
// that test, whose QFETCH lines read the columns by name and type.
class TestForecastSource final : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<OpenMeteoFake> fake_;
    // Made anew by init() for each test and row, so no kept forecast passes from one to the next.
    // Deleting the object deletes the folder.
    std::unique_ptr<QTemporaryDir> work_;
    // Seconds since 1970, as read by the sources. It is atomic because
    // twoRequestsAtOnceMakeOneFetch() lets several threads ask one source, and each may read the
    // clock.
    std::atomic<std::int64_t> now_{kStart};
    // Sixteen days of hourly values from 19 December, so a forecast read from it in full has 16 *
    // 24 = 384 hours. Tests count these to see that nothing was lost, be it on the way from the
    // server or in the cache file.
    QByteArray answer_ = answerBytes(openMeteoForecast(QDate(2026, 12, 19), 16));

    // The folder itself is not made here. Tests rely on that: some put a file or a link at this
    // path before the source first uses it.
    std::filesystem::path cache() const {
        return QFile::encodeName(work_->filePath(QStringLiteral("forecasts"))).toStdString();
    }
    std::unique_ptr<weather::ForecastSource> source(const std::string& base,
                                                    const std::filesystem::path& folder) {
        weather::SourceOptions options;
        // The rows where the server accepts but does not finish its answer wait for these limits,
        // so they are kept short. They also bound how slow the delayed server of
        // twoRequestsAtOnceMakeOneFetch() may be.
        options.connectTimeout = std::chrono::seconds(2);
        options.totalTimeout = std::chrono::seconds(2);
        // The source calls back into this object for the time, so it sees each change of now_ at
        // its next request, and it must not outlive the test object.
        options.now = [this] { return now_.load(); };
        return std::make_unique<weather::ForecastSource>(base, folder, options);
    }
    std::unique_ptr<weather::ForecastSource> source(const std::string& base) {
        return source(base, cache());
    }
    // The one file the cache holds.
    QString cacheFile() const {
        // QDir::Files leaves out hidden files, folders and FIFOs. The result is an empty string
        // when the folder is missing, holds no file or holds more than one, so a caller that needs
        // the file must check for that first.
        const QStringList files =
            QDir(QString::fromStdString(cache().string())).entryList(QDir::Files);
        return files.size() == 1
                   ? QString::fromStdString(cache().string()) + QLatin1Char('/') + files.first()
                   : QString();
    }

  private Q_SLOTS:
    void initTestCase() {
        fake_ = std::make_unique<OpenMeteoFake>();
        QVERIFY2(fake_->isRunning(), qPrintable(fake_->errorString()));
    }
    void init() {
        // The fake outlives the test, so its answer is set again here rather than taken as left by
        // the test before.
        QVERIFY(fake_->setAnswer(kForecast, answer_));
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        now_ = kStart;
    }
    void cleanup() { work_.reset(); }

    // The documented request, the coordinates in four decimals and never a decimal comma (the
    // test runs in a Russian locale).
    void request_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("place");
        QTest::newRow("Moscow") << 55.7558 << 37.6173 << "latitude=55.7558&longitude=37.6173";
        // Rounded, not cut off: -33.86786 becomes -33.8679, while 151.20732 becomes 151.2073.
        QTest::newRow("rounded") << -33.86786 << 151.20732
                                 << "latitude=-33.8679&longitude=151.2073";
        // Rounding -0.00001 to four decimals gives a negative zero, which plain formatting would
        // write as -0.0000. The request must carry 0.0000.
        QTest::newRow("nearly zero") << -0.00001 << 180.0 << "latitude=0.0000&longitude=180.0000";
        // The limits themselves are valid places. Just outside them begins what
        // placesOutsideTheEarthAreNotAsked() expects to be refused.
        QTest::newRow("poles") << -90.0 << -180.0 << "latitude=-90.0000&longitude=-180.0000";
    }
    void request() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, place);
        const int before = fake_->requests(kForecast);
        const weather::ForecastResult result =
            source(fake_->base())->forecastFor({latitude, longitude});
        QVERIFY2(result.error == weather::FetchError::None, result.reason.c_str());
        QCOMPARE(fake_->requests(kForecast), before + 1);
        // The whole query is compared as text, so the order of the parameters and of the fields
        // within them counts too.
        QCOMPARE(fake_->queries(kForecast).last(),
                 place + QStringLiteral("&hourly=temperature_2m,precipitation,"
                                        "precipitation_probability,weather_code,wind_speed_10m,"
                                        "wind_direction_10m,wind_gusts_10m"
                                        "&current=temperature_2m,weather_code,wind_speed_10m,"
                                        "wind_direction_10m"
                                        "&wind_speed_unit=ms&timezone=auto&forecast_days=15"));
    }

    void placesOutsideTheEarthAreNotAsked_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("latitude") << 90.01 << 0.0;
        QTest::newRow("longitude") << 0.0 << -180.5;
        // Every ordered comparison with NaN is false, so a check that only asks whether the value
        // is above 90 or below -90 would let it through.
        QTest::newRow("not a number") << std::nan("") << 0.0;
        QTest::newRow("infinite") << 0.0 << HUGE_VAL;
    }
    void placesOutsideTheEarthAreNotAsked() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const int before = fake_->requests(kForecast);
        const weather::ForecastResult result =
            source(fake_->base())->forecastFor({latitude, longitude});
        QVERIFY(!result.forecast);
        QCOMPARE(nameOf(result.error), nameOf(weather::FetchError::ServiceError));
        // The place is refused before anything is sent, though the error is the one that a refusal
        // by the service gives.
        QCOMPARE(fake_->requests(kForecast), before);
    }

    // One request an hour, also for a source started afterwards over the same folder.
    void keptForAnHour() {
        const int before = fake_->requests(kForecast);
        auto first = source(fake_->base());
        weather::ForecastResult result = first->forecastFor(kMoscow);
        QVERIFY2(result.forecast, result.reason.c_str());
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->fetchedAt, kStart);
        QCOMPARE(result.forecast->hours.size(), std::size_t{16} * 24);

        // The last second of the hour: an age of 3599 seconds is still fresh, one of 3600 seconds,
        // tested below, is not.
        now_ = kStart + 3599;
        result = first->forecastFor(kMoscow);
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->fetchedAt, kStart);
        // This source has asked nothing before, so it can only have read the file. Both
        // coordinates round to those of kMoscow, 55.75581 to 55.7558 and 37.61729 to 37.6173, and
        // so lead to the same kept forecast.
        result = source(fake_->base())->forecastFor({55.75581, 37.61729});  // the same, rounded
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->hours.size(), std::size_t{16} * 24);
        QCOMPARE(fake_->requests(kForecast), before + 1);

        now_ = kStart + 3600;
        result = first->forecastFor(kMoscow);
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->fetchedAt, kStart + 3600);
        QCOMPARE(fake_->requests(kForecast), before + 2);

        // A clock put back before the fetch does not keep the forecast fresh for longer.
        now_ = kStart;
        // The kept forecast now has a fetch time of kStart + 3600, an hour ahead of the clock. An
        // age of -3600 seconds is less than an hour but must not count as fresh, so a third
        // request goes out.
        result = first->forecastFor(kMoscow);
        QCOMPARE(result.forecast->fetchedAt, kStart);
        QCOMPARE(fake_->requests(kForecast), before + 3);
    }

    // A failure is given again for a while without asking, then the server is asked again.
    void failureHeldForAWhile() {
        const OpenMeteoFake failing;
        QVERIFY(failing.isRunning());
        const std::string down = failing.base(QStringLiteral("status=429"));
        // Keeps a good forecast from the working server first. The failing source below reads the
        // same folder and so has something old to give.
        QVERIFY(source(fake_->base())->forecastFor(kMoscow).fresh);
        now_ = kStart + 2 * kHour;
        // One source is used throughout, because the held failure belongs to the source and not to
        // the folder.
        auto held = source(down);
        weather::ForecastResult result = held->forecastFor(kMoscow);
        QCOMPARE(nameOf(result.error), QStringLiteral("ServiceError"));
        const std::string reason = result.reason;
        // A failure is held for 30 seconds. At 29 the same error and reason come back and the
        // server has still seen one request; at 30, below, it is asked again.
        now_ = kStart + 2 * kHour + 29;
        result = held->forecastFor(kMoscow);
        QCOMPARE(nameOf(result.error), QStringLiteral("ServiceError"));
        QCOMPARE(result.reason, reason);
        QCOMPARE(result.forecast->fetchedAt, kStart);  // still with the old forecast
        QCOMPARE(failing.requests(kForecast), 1);
        // Another place is asked.
        QVERIFY(!held->forecastFor({59.9343, 30.3351}).forecast);
        QCOMPARE(failing.requests(kForecast), 2);

        now_ = kStart + 2 * kHour + 30;
        QCOMPARE(nameOf(held->forecastFor(kMoscow).error), QStringLiteral("ServiceError"));
        QCOMPARE(failing.requests(kForecast), 3);
    }

    // Within the hour but past the place's midnight, the forecast of the evening before is
    // fetched anew.
    void newDayAtThePlace() {
        const int before = fake_->requests(kForecast);
        auto moscow = source(fake_->base());
        // The start is 09:00 in Moscow, and 14 hours and 1800 seconds later it is 23:30 there.
        now_ = kStart + 14 * kHour + 1800;  // 23:30 in Moscow (UTC+3), 19 December
        QVERIFY(moscow->forecastFor(kMoscow).fresh);
        now_ = kStart + 14 * kHour + 3540;  // 23:59
        QCOMPARE(moscow->forecastFor(kMoscow).forecast->fetchedAt, kStart + 14 * kHour + 1800);
        QCOMPARE(fake_->requests(kForecast), before + 1);
        // The forecast is only 40 minutes old here, from 23:30 to 00:10, so its age alone would
        // keep it fresh. The change of date at the place is what makes it due.
        now_ = kStart + 15 * kHour + 600;  // 00:10, 20 December
        const weather::ForecastResult result = moscow->forecastFor(kMoscow);
        QCOMPARE(result.forecast->fetchedAt, kStart + 15 * kHour + 600);
        QCOMPARE(fake_->requests(kForecast), before + 2);
        // At 00:20 the forecast of 00:10 is of the same day again, so the hour's rule holds as
        // before and no request is made.
        now_ = kStart + 15 * kHour + 1200;
        QCOMPARE(moscow->forecastFor(kMoscow).forecast->fetchedAt, kStart + 15 * kHour + 600);
        QCOMPARE(fake_->requests(kForecast), before + 2);
    }

    // A failed fetch gives the old forecast, marked old, with the failure; with none kept, the
    // failure alone.
    void failures_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("body");  // empty: the good answer
        QTest::addColumn<weather::FetchError>("error");
        using weather::FetchError;
        // The first column names a fault. The names closed and ftp are handled in failures()
        // itself, which builds another address for them; the others go to the fake as part of its
        // base address.
        QTest::newRow("nothing listens") << "closed" << QByteArray() << FetchError::CannotConnect;
        QTest::newRow("not a web address") << "ftp" << QByteArray() << FetchError::CannotConnect;
        QTest::newRow("no answer") << "hang" << QByteArray() << FetchError::TimedOut;
        QTest::newRow("headers only") << "stall" << QByteArray() << FetchError::TimedOut;
        QTest::newRow("status 500") << "status=500" << QByteArray() << FetchError::ServiceError;
        QTest::newRow("the service's error answer")
            << "status=400"
            << answerBytes(openMeteoError(QStringLiteral("Parameter 'hourly' is invalid")))
            << FetchError::ServiceError;
        // The status says success, so the error can only be found by reading the body.
        QTest::newRow("error answer with status 200")
            << QString() << answerBytes(openMeteoError(QStringLiteral("Too many requests")))
            << FetchError::ServiceError;
        // A plain failing status, with the good forecast as its body: the status alone has to be
        // enough to refuse it.
        QTest::newRow("404") << "404" << QByteArray() << FetchError::ServiceError;
        // One more than redirectsWithinTheLimit() follows, so the two tests together fix the limit
        // at three.
        QTest::newRow("too many redirects")
            << "redirect=4" << QByteArray() << FetchError::ServiceError;
        QTest::newRow("no HTTP") << "garbage" << QByteArray() << FetchError::BadAnswer;
        QTest::newRow("broken off") << "break" << QByteArray() << FetchError::BadAnswer;
        // The last 30 bytes are missing, so the JSON is never closed.
        QTest::newRow("truncated") << QString() << answer_.chopped(30) << FetchError::BadAnswer;
        QTest::newRow("no hours") << QString() << QByteArray(R"({"hourly":{}})")
                                  << FetchError::BadAnswer;
        // JSON allows blanks before its first value, so these 2 MiB of them leave the answer
        // valid. Only a bound on the size can refuse it.
        QTest::newRow("huge") << QString() << QByteArray(qsizetype{2} * 1024 * 1024, ' ') + answer_
                              << FetchError::BadAnswer;
        QTest::newRow("without end") << "endless" << QByteArray() << FetchError::BadAnswer;
    }
    void failures() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, body);
        QFETCH(weather::FetchError, error);
        const OpenMeteoFake faulty;
        QVERIFY2(faulty.isRunning(), qPrintable(faulty.errorString()));
        QVERIFY(faulty.setAnswer(kForecast, body.isEmpty() ? answer_ : body));
        std::string base = faulty.base(fault);
        if (fault == QStringLiteral("closed")) {
            base = closedBaseAddress();
        } else if (fault == QStringLiteral("ftp")) {
            base = "ftp" + faulty.base().substr(4);
        }

        // Nothing has been kept yet, so the result must be the failure alone. The check of the
        // folder below makes sure the bad answer was not written as a forecast.
        weather::ForecastResult result = source(base)->forecastFor(kMoscow);
        QVERIFY(!result.forecast);
        QVERIFY(!result.fresh);
        QCOMPARE(nameOf(result.error), nameOf(error));
        QVERIFY(!result.reason.empty());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(cache().string())) ||
                cacheFile().isEmpty());

        // The clock has not moved since the failure, yet this succeeds: a new source over the same
        // folder knows nothing of a failure that another one holds.
        QVERIFY(source(fake_->base())->forecastFor(kMoscow).fresh);
        // Two hours on, the kept forecast is past its hour and the faulty server has to be asked.
        now_ = kStart + 7200;
        result = source(base)->forecastFor(kMoscow);
        QVERIFY(result.forecast);
        QVERIFY(!result.fresh);
        QCOMPARE(result.forecast->fetchedAt, kStart);
        QCOMPARE(result.forecast->hours.size(), std::size_t{16} * 24);
        QCOMPARE(nameOf(result.error), nameOf(error));
        // The old forecast stays kept for the next try.
        QCOMPARE(source(closedBaseAddress())->forecastFor(kMoscow).forecast->fetchedAt, kStart);
    }

    void redirectsWithinTheLimit() {
        const int before = fake_->requests(kForecast);
        const weather::ForecastResult result =
            source(fake_->base(QStringLiteral("redirect=3")))->forecastFor(kMoscow);
        QVERIFY2(result.error == weather::FetchError::None, result.reason.c_str());
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->hours.size(), std::size_t{16} * 24);
        // The first request and one for each of the three redirects.
        QCOMPARE(fake_->requests(kForecast), before + 4);
        // The query goes along to the last one.
        QCOMPARE(fake_->queries(kForecast).last(), fake_->queries(kForecast).at(before));
    }

    // A cache file that is no forecast of ours is fetched anew and replaced.
    void corruptCacheFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the first byte is zero: without it the text would end there
        // and the row would be the same as the empty one. The 13 bytes are the twelve written out
        // and the closing zero.
        QTest::newRow("garbage") << QByteArray("\x00\x01\xfe\xff garbage", 13);
        // A kept file is one line, with a fixed word, a format number and the fetch time, followed
        // by the answer. Here the answer is good but that line is missing.
        QTest::newRow("no first line") << QByteArray(answer_);
        QTest::newRow("no fetch time") << "brisolt-forecast 1 soon\n" + answer_;
        // The first line is right and the time in it still fresh, so only reading the body shows
        // that half of it is gone.
        QTest::newRow("cut short")
            << "brisolt-forecast 1 1797660000\n" + answer_.first(answer_.size() / 2);
        QTest::newRow("other version") << "brisolt-forecast 9 1797660000\n" + answer_;
        // As with the huge answer above, the blanks keep the JSON valid, and the size is the only
        // reason to ignore the file.
        QTest::newRow("huge") << "brisolt-forecast 1 1797660000\n" +
                                     QByteArray(qsizetype{3} * 1024 * 1024, ' ') + answer_;
    }
    void corruptCacheFile() {
        QFETCH(QByteArray, content);
        QVERIFY(source(fake_->base())->forecastFor(kMoscow).fresh);
        const QString file = cacheFile();
        QVERIFY(!file.isEmpty());
        QVERIFY(writeFixtureFile(file, content));
        const int before = fake_->requests(kForecast);
        // Still within the hour, so a source that believed the file would make no request. The new
        // fetch time of kStart + 60 shows that it did not.
        now_ = kStart + 60;

        const auto log = weatherLog();
        // Expected messages have to be announced before the call that logs them, and Qt Test fails
        // the test if they do not come.
        QTest::ignoreMessage(
            QtInfoMsg,
            QRegularExpression(QStringLiteral("kept forecast of 55.7558,37.6173 is ignored")));
        const weather::ForecastResult result = source(fake_->base())->forecastFor(kMoscow);
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->fetchedAt, kStart + 60);
        QCOMPARE(fake_->requests(kForecast), before + 1);
        QCOMPARE(cacheFile(), file);
        // The answer is stored after the first line byte for byte as the server sent it.
        QVERIFY(contentOf(file).endsWith(answer_));
        // Kept again: no server needed within the hour.
        QVERIFY(source(closedBaseAddress())->forecastFor(kMoscow).fresh);
        // Replacing the file leaves it under the same name and nothing else beside it.
        QCOMPARE(entriesOf(QString::fromStdString(cache().string())),
                 QStringList{QFileInfo(file).fileName()});
    }

    // A cache that can't be written costs the caching only: each request is served fresh, and
    // the log says why. A FIFO is never opened: it would hold the request for ever.
    void unwritableCache_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("read-only folder") << "read-only"
                                          << ".+";
        QTest::newRow("a file in the folder's place") << "file"
                                                      << ".+";
        QTest::newRow("a read-only file") << "read-only file"
                                          << ".+";
        QTest::newRow("a FIFO in the file's place") << "fifo"
                                                    << ".+ is no plain file: .+";
        QTest::newRow("a link to nowhere in the folder's place")
            << "dangling"
            << "can't make .+: .+/forecasts is a link to .+/gone, which is not there";
    }
    void unwritableCache() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        // These kinds stop a writer by what stands at the path, which holds for root as well. The
        // other two rest on permission bits, which root passes over.
        const bool asRoot = kind == QStringLiteral("file") || kind == QStringLiteral("fifo") ||
                            kind == QStringLiteral("dangling");
        if (!asRoot && !permissionsApply()) {
            // Runs this one row again in a process without root's rights and takes its exit code
            // as the result. Qt Test accepts the name of a function and a data tag joined by a
            // colon.
            QCOMPARE(
                runAsUnprivileged(QStringLiteral("unwritableCache:") + QTest::currentDataTag()), 0);
            return;
        }
        const QByteArray folder = QFile::encodeName(QString::fromStdString(cache().string()));
        if (kind == QStringLiteral("file")) {
            QVERIFY(writeFixtureFile(QFile::decodeName(folder), "not a folder"));
        } else if (kind == QStringLiteral("read-only")) {
            QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
            QVERIFY(::chmod(folder.constData(), 0555) == 0);
        } else if (kind == QStringLiteral("fifo")) {
            QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
            // The name is what the source itself would give the file: both coordinates in four
            // decimals with a comma between them. Any other name would leave the FIFO unnoticed.
            QCOMPARE(mkfifo((folder + "/55.7558,37.6173.forecast").constData(), 0644), 0);
        } else if (kind == QStringLiteral("dangling")) {
            QVERIFY(
                QFile::link(work_->filePath(QStringLiteral("gone")), QFile::decodeName(folder)));
        } else {
            // Here a forecast is kept first and its file then made read-only. The folder stays
            // writable, so replacing the file by a rename would succeed; the test expects the
            // source to respect the mode of the file instead. The two hours make a new fetch due.
            QVERIFY(source(fake_->base())->forecastFor(kMoscow).fresh);
            QVERIFY(::chmod(QFile::encodeName(cacheFile()).constData(), 0444) == 0);
            now_ = kStart + 7200;
        }
        const int before = fake_->requests(kForecast);
        const auto log = weatherLog();
        // Two rounds, each with a new source, show that nothing was kept after the first: the
        // second has to ask the server again, which makes two requests in all.
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(
                QtInfoMsg, QRegularExpression(
                               QStringLiteral("forecast of 55.7558,37.6173 is not kept: ") + why));
            const weather::ForecastResult result = source(fake_->base())->forecastFor(kMoscow);
            QVERIFY2(result.error == weather::FetchError::None, result.reason.c_str());
            QVERIFY(result.fresh);
            QCOMPARE(result.forecast->hours.size(), std::size_t{16} * 24);
        }
        QCOMPARE(fake_->requests(kForecast), before + 2);
        ::chmod(folder.constData(), 0755);
    }

    // The cache keeps within its bounds, the oldest forecasts going first; what a writer killed
    // while it replaced a file left is gone at the next start, and files of others stay.
    void cacheWithinBounds_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("fileSizes");  // the bound in bytes, as so many of our files
        QTest::addColumn<QStringList>("kept");
        // The file notes.txt is in each list, as it is neither counted nor removed. In the row by
        // bytes, three forecasts fill the bound exactly, so adding the 9 bytes of notes.txt to the
        // sum would cost one of them.
        const QStringList lastThree{"3.0000,3.0000.forecast", "4.0000,4.0000.forecast",
                                    "5.0000,5.0000.forecast", "notes.txt"};
        QTest::newRow("by count") << 3 << 100 << lastThree;
        QTest::newRow("by bytes") << 100 << 3 << lastThree;
        QTest::newRow("within both")
            << 100 << 100 << QStringList{"1.0000,1.0000.forecast", "2.0000,2.0000.forecast",
                                         "3.0000,3.0000.forecast", "4.0000,4.0000.forecast",
                                         "5.0000,5.0000.forecast", "notes.txt"};
    }
    void cacheWithinBounds() {
        QFETCH(int, files);
        QFETCH(int, fileSizes);
        QFETCH(QStringList, kept);
        const QString folder = QString::fromStdString(cache().string());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFixtureFile(folder + QStringLiteral("/notes.txt"), "not ours\n"));
        // Left by a writer killed in its sync: no lock on it.
        QVERIFY(writeFixtureFile(folder + QStringLiteral("/.9.0000,9.0000.forecast.new-Ab12Cd"),
                                 "half"));
        weather::SourceOptions options;
        options.now = [this] { return now_.load(); };
        options.cacheFiles = static_cast<std::size_t>(files);
        // The size of one kept file: the answer and its first line. The fetch time has ten digits
        // here and in the files written below, so the sizes are equal to the byte.
        const std::uintmax_t oneFile =
            answer_.size() + std::strlen("brisolt-forecast 1 1797660000\n");
        options.cacheBytes = oneFile * static_cast<std::uintmax_t>(fileSizes);
        weather::ForecastSource source(fake_->base(), cache(), options);
        // No forecast has been asked for yet, so it is the constructor that clears away the
        // leftover.
        QCOMPARE(entriesOf(folder), QStringList{"notes.txt"});
        for (int place = 1; place <= 5; ++place) {
            QVERIFY(source.forecastFor({double(place), double(place)}).fresh);
            // The clock stands still, so the fetch time in all five files is the same and can't
            // tell which is the oldest. The time at which each file was changed has to.
            QThread::msleep(10);  // each file changed after the one before
        }
        QCOMPARE(entriesOf(folder), kept);
    }

    // Places that have no forecast kept are asked for only so many an hour: past it, they are
    // told why without a request. Places kept are asked again as always.
    void newPlacesBoundedPerHour() {
        weather::SourceOptions options;
        options.now = [this] { return now_.load(); };
        options.newPlacesPerHour = 2;
        weather::ForecastSource source(fake_->base(), cache(), options);
        QVERIFY(source.forecastFor({1, 1}).fresh);
        QVERIFY(source.forecastFor({2, 2}).fresh);
        // Taken after the two new places that the hour allows, so the refused one must leave the
        // count as it is.
        const int asked = fake_->requests(kForecast);
        const weather::ForecastResult refused = source.forecastFor({3, 3});
        QCOMPARE(nameOf(refused.error), nameOf(weather::FetchError::TooManyPlaces));
        QVERIFY(!refused.forecast);
        QCOMPARE(fake_->requests(kForecast), asked);
        now_ = kStart + kHour;  // the first two are due again, and the hour is over
        // This place has a kept forecast, so asking for it again uses up nothing. If it did, the
        // two new places after it would be one too many and the last of them refused.
        QVERIFY(source.forecastFor({1, 1}).fresh);
        QVERIFY(source.forecastFor({3, 3}).fresh);
        QVERIFY(source.forecastFor({4, 4}).fresh);
        QCOMPARE(nameOf(source.forecastFor({5, 5}).error),
                 nameOf(weather::FetchError::TooManyPlaces));
        // One request for the kept place and two for the new ones; the refused fifth sent none.
        QCOMPARE(fake_->requests(kForecast), asked + 3);
    }

    // A full disk costs the caching only, and leaves the old file whole. Run again in a mount
    // namespace of its own, on a small memory file system that the test fills.
    void fullDisk() {
        // Set only by the parent run further down. With it, this is the child, and the path is
        // where the small file system is mounted.
        const QString disk = qEnvironmentVariable("BRISOLT_FULL_DISK");
        if (disk.isEmpty()) {
            QStringList namespaceKind{QStringLiteral("-m")};
            // Tries the namespace with a command that does nothing. Making a mount namespace alone
            // takes root's rights; where that fails, -r also makes a user namespace in which the
            // user counts as root. If neither works, the test is skipped.
            if (QProcess::execute(QStringLiteral("unshare"),
                                  {QStringLiteral("-m"), QStringLiteral("true")}) != 0) {
                namespaceKind = {QStringLiteral("-rm")};
                if (QProcess::execute(QStringLiteral("unshare"),
                                      {QStringLiteral("-rm"), QStringLiteral("true")}) != 0) {
                    QSKIP("no mount namespace can be made here");
                }
            }
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("BRISOLT_FULL_DISK"), work_->path());
            child.setProcessEnvironment(environment);
            // The shell mounts 64 KiB of memory over the test's folder and then becomes this same
            // program, running only fullDisk. The word sh after the script is its $0, so the
            // folder is $1 and the program $2. Private propagation keeps the mount inside the
            // namespace, and it goes away with the child.
            child.start(
                QStringLiteral("unshare"),
                namespaceKind +
                    QStringList{QStringLiteral("--propagation"), QStringLiteral("private"),
                                QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("mount -t tmpfs -o size=64k brisolt-full \"$1\" && "
                                               "exec \"$2\" fullDisk"),
                                QStringLiteral("sh"), work_->path(),
                                QCoreApplication::applicationFilePath()});
            QVERIFY(child.waitForFinished(120000));
            // Zero only if the mount succeeded and the child's checks passed, as a Qt Test program
            // returns the number of its failed tests.
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        const QString folder = disk + QStringLiteral("/forecasts");
        // The child has a temporary folder of its own, which is not on the small file system, so
        // cache() would be the wrong path here.
        const std::filesystem::path path = QFile::encodeName(folder).toStdString();
        QVERIFY(source(fake_->base(), path)->forecastFor(kMoscow).fresh);
        const QStringList kept = entriesOf(folder);
        QCOMPARE(kept.size(), 1);
        const QByteArray old = contentOf(folder + QLatin1Char('/') + kept.first());
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Up to 64 * 4096 bytes, or 256 KiB, are four times what the disk holds, so the loop ends
        // at a failed write. The flush matters: without it a block could stay in QFile's buffer
        // and seem to be written on a full disk.
        for (int i = 0; i < 64 && filler.write(block) == block.size() && filler.flush(); ++i) {
        }
        filler.close();

        // The kept forecast is due again, so the source fetches and then tries to replace the file
        // with no room left.
        now_ = kStart + 7200;
        const auto log = weatherLog();
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("is not kept: can.t write ")));
        const weather::ForecastResult result = source(fake_->base(), path)->forecastFor(kMoscow);
        QVERIFY2(result.error == weather::FetchError::None, result.reason.c_str());
        QVERIFY(result.fresh);
        QCOMPARE(result.forecast->fetchedAt, kStart + 7200);
        QCOMPARE(entriesOf(folder), kept);
        // The bytes are those from before the failed write, so the new forecast was never written
        // over the old one in place.
        QCOMPARE(contentOf(folder + QLatin1Char('/') + kept.first()), old);
    }

    // The second request for a place while the first is under way waits for its answer; a
    // request for another place does not wait. The cache can't be written here, so only the
    // sharing of the fetch keeps it to one.
    void twoRequestsAtOnceMakeOneFetch() {
        const OpenMeteoFake slow;
        QVERIFY(slow.isRunning());
        QVERIFY(slow.setAnswer(kForecast, answer_));
        QVERIFY(writeFixtureFile(QString::fromStdString(cache().string()), "not a folder"));
        const auto shared = source(slow.base(QStringLiteral("delay=1")));
        // Each is written by one thread and read only after that thread has been joined, so
        // neither needs a lock.
        weather::ForecastResult first;
        weather::ForecastResult second;
        std::thread one([&] { first = shared->forecastFor(kMoscow); });
        // The second starts once the first has reached the server.
        QTRY_COMPARE_WITH_TIMEOUT(slow.requests(kForecast), 1, 5000);
        std::thread two([&] { second = shared->forecastFor(kMoscow); });
        // Runs in the test's own thread while the fetch for Moscow may still be under way, so one
        // source serves three calls at once.
        const weather::ForecastResult other = shared->forecastFor({59.9343, 30.3351});
        one.join();
        two.join();
        QVERIFY(other.fresh);
        QVERIFY2(first.fresh, first.reason.c_str());
        QVERIFY2(second.fresh, second.reason.c_str());
        QCOMPARE(second.forecast->hours.size(), first.forecast->hours.size());
        // One for each of the two places. The filter on the next line makes sure that only one of
        // them was for Moscow, not both.
        QCOMPARE(slow.requests(kForecast), 2);
        QCOMPARE(slow.queries(kForecast).filter(QStringLiteral("latitude=55.7558")).size(), 1);
    }

    // Only a server whose certificate the system trusts is asked.
    void https_data() { addCertificateRows("trusted"); }
    void https() {
        QFETCH(QString, certificate);
        QFETCH(bool, trusted);
        if (const QString reason = testCaMissingReason(); !reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }
        const OpenMeteoFake secure(testCertificate(certificate));
        QVERIFY2(secure.isRunning(), qPrintable(secure.errorString()));
        QVERIFY(secure.setAnswer(kForecast, answer_));
        const weather::ForecastResult result = source(secure.base())->forecastFor(kMoscow);
        QCOMPARE(result.fresh, trusted);
        QCOMPARE(nameOf(result.error),
                 nameOf(trusted ? weather::FetchError::None : weather::FetchError::CannotConnect));
        // With a certificate that is not trusted, the connection ends in the handshake, so no
        // request, and with it no coordinates, reaches the server.
        QCOMPARE(secure.requests(kForecast), trusted ? 1 : 0);
    }
};

// Makes a QCoreApplication without a display, which fullDisk() also needs to find the path of its
// own program. The class with Q_OBJECT stands in this source file and not in a header, so the
// output of moc has to be included after it.
QTEST_GUILESS_MAIN(TestForecastSource)
#include "test_forecast_source.moc"
