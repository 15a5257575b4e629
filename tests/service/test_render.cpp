// SPDX-License-Identifier: GPL-3.0-or-later
// brisolt-forecasts render against a fake Open-Meteo on 127.0.0.1: every place's six ranges
// written as MP3 and text with the weather asked for in requests of several places, one after
// the other; the listeners' copy of the catalogue; a second render that writes only what changed;
// a request answered 500 or 429, or with a place missing, that leaves those places' files as they
// were; files whole after the render is killed; one render at a time in a folder; bad options.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <array>
#include <csignal>

#include "support/fixture_files.h"
#include "support/forecast_render.h"
#include "support/forecast_sentences.h"
#include "support/open_meteo_fake.h"

namespace {

// In seconds, as toOffsetFromUtc takes it: 3 hours * 3600 = 10800. The fake's answers and the
// expected texts both use it, so the two agree on the place's day and hour.
constexpr int kMoscowOffset = 10800;
const QString kForecast = QStringLiteral("v1/forecast");

// One playlist of the catalogue: makeCatalogue writes it as country/name.m3u, and the render's
// list of failed places shows the same country/name.
struct Locality {
    QString country;
    QString name;
    QString address;  // the playlist's first line
};

// Six places, in the order the render reads them (countries, then localities, by their bytes).
const QList<Locality> kSix = {
    {QStringLiteral("Россия"), QStringLiteral("Барнаул"),
     QStringLiteral("http://127.0.0.1:47380/53.3548,83.7698/0.mp3")},
    {QStringLiteral("Россия"), QStringLiteral("Владимир"),
     QStringLiteral("http://127.0.0.1:47380/56.1290,40.4070/0.mp3")},
    {QStringLiteral("Россия"), QStringLiteral("Казань"),
     QStringLiteral("http://127.0.0.1:47380/55.7963,49.1088/0.mp3")},
    {QStringLiteral("Россия"), QStringLiteral("Москва"),
     QStringLiteral("http://127.0.0.1:47380/55.7558,37.6173/0.mp3")},
    {QStringLiteral("Россия"), QStringLiteral("Омск"),
     QStringLiteral("http://127.0.0.1:47380/54.9885,73.3242/0.mp3")},
    {QStringLiteral("Россия"), QStringLiteral("Пермь"),
     QStringLiteral("http://127.0.0.1:47380/58.0105,56.2502/0.mp3")},
};

// Takes the last path segment but one, so ".../55.7558,37.6173/0.mp3" gives "55.7558,37.6173".
// That string is both the place's folder under the output and the key by which the fake gives one
// place its own answer.
QString coordinatesOf(const Locality& locality) {
    return locality.address.section(u'/', -2, -2);
}

// Counts from UTC with a fixed offset, so the machine's own time zone has no influence on which
// day the forecast starts.
QDate moscowToday() {
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(kMoscowOffset).date();
}

QByteArray todaysAnswer() {
    return answerBytes(openMeteoForecast(moscowToday(), 16, kMoscowOffset));
}

// The same days ten degrees warmer: every range's text changes.
QByteArray warmerAnswer() {
    // QJsonObject and QJsonArray are values: what is taken out of answer is a copy, so each
    // changed piece has to be inserted back, the array into hourly and hourly into answer, or the
    // change would be lost.
    QJsonObject answer = openMeteoForecast(moscowToday(), 16, kMoscowOffset);
    QJsonObject hourly = answer.value(QStringLiteral("hourly")).toObject();
    QJsonArray values = hourly.value(QStringLiteral("temperature_2m")).toArray();
    // QJsonValueRef refers to the element inside the array, so the assignment changes values
    // itself; a plain QJsonValue here would change a copy.
    for (QJsonValueRef value : values) {
        value = value.toDouble() + 10;
    }
    hourly.insert(QStringLiteral("temperature_2m"), values);
    answer.insert(QStringLiteral("hourly"), hourly);
    // The current temperature stands apart from the hourly array and needs the same ten degrees,
    // or the answer would contradict itself.
    QJsonObject current = answer.value(QStringLiteral("current")).toObject();
    current.insert(QStringLiteral("temperature_2m"),
                   current.value(QStringLiteral("temperature_2m")).toDouble() + 10);
    answer.insert(QStringLiteral("current"), current);
    return answerBytes(answer);
}

// The MPEG audio frames that bytes hold end to end, the last one whole (MPEG-2 layer III, as the
// service encodes); -1 when they are no such run: a file cut off within a frame, or no MP3.
int wholeFrames(const QByteArray& bytes) {
    // Kilobits per second by the top four bits of a header's third byte. Indexes 0 and 15 name no
    // fixed rate, and their 0 makes the header be refused below.
    constexpr std::array<int, 16> kBitRates = {0,  8,  16, 24,  32,  40,  48,  56,
                                               64, 80, 96, 112, 128, 144, 160, 0};
    // Hertz by bits 2 and 3 of the third byte; the fourth index is reserved and refused as well.
    constexpr std::array<int, 4> kSampleRates = {22050, 24000, 16000, 0};
    int frames = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A frame header is four bytes. Fewer left over cannot start a frame, and stopping here
        // keeps the reads of the second and third byte within the data.
        if (at + 4 > bytes.size()) {
            return -1;
        }
        const auto second = static_cast<unsigned char>(bytes.at(at + 1));
        const auto third = static_cast<unsigned char>(bytes.at(at + 2));
        const int bitRate = kBitRates.at(third >> 4);
        const int sampleRate = kSampleRates.at((third >> 2) & 3);
        // The mask drops the lowest bit of the second byte, which tells whether a checksum
        // follows, so 0xF2 and 0xF3 both pass as MPEG-2 layer III. Refusing a sample rate of 0
        // here also keeps the division below from dividing by zero.
        if (static_cast<unsigned char>(bytes.at(at)) != 0xFF || (second & 0xFE) != 0xF2 ||
            bitRate == 0 || sampleRate == 0) {
            return -1;
        }
        // A frame's length in bytes, its header included: 576 samples are 72 bytes for each bit
        // per sample, times 1000 for kilobits. 48 kbit/s at 24000 Hz gives 72000 * 48 / 24000 =
        // 144. The division rounds down, and the padding bit adds one byte where it is set.
        at += 72000 * bitRate / sampleRate + ((third >> 1) & 1);
        ++frames;
    }
    // A last frame that was cut short carries at past the end: with 100 bytes left of a 144-byte
    // frame it lands 44 beyond, and the result is -1. Empty input never enters the loop and gives
    // 0 frames, not -1.
    return at == bytes.size() ? frames : -1;
}

// Every file under folder by its path there, hidden ones too.
QMap<QString, QByteArray> filesOf(const QString& folder) {
    QMap<QString, QByteArray> files;
    // QDirIterator leaves out names that start with a dot unless Hidden is given; the lock and the
    // temporary files have such names, and the tests need to see them.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to the folder let two output folders be compared key by key, and the map
        // keeps them sorted, so lists of keys can be compared directly.
        files.insert(QDir(folder).relativeFilePath(path), contentOf(path));
    }
    return files;
}

}  // namespace

// Qt Test calls init before and cleanup after each test function, and for each data row too, so
// every run starts with a new fake and an empty working folder, and nothing carries over between
// rows.
class TestRender final : public QObject {
    Q_OBJECT

  private:
    // Both exist just between init and cleanup. The helpers below use them without a check, so
    // they must not be called from a _data function, which runs before init.
    std::unique_ptr<OpenMeteoFake> fake_;
    std::unique_ptr<QTemporaryDir> work_;

    // This folder and out() are only named here, not created. makeCatalogue or the test makes the
    // first; the second is left to the render, and badOptions relies on its absence.
    QString catalogue() const { return work_->filePath(QStringLiteral("data")); }
    QString out() const { return work_->filePath(QStringLiteral("out")); }

    // Writes each playlist as one address ended by CR LF, while the listeners' copies are expected
    // with a bare LF. Stops at the first file that cannot be written and returns false, so callers
    // wrap it in QVERIFY.
    [[nodiscard]] bool makeCatalogue(const QList<Locality>& localities) const {
        for (const Locality& locality : localities) {
            if (!writeFixtureFile(catalogue() + u'/' + locality.country + u'/' + locality.name +
                                      QStringLiteral(".m3u"),
                                  locality.address.toUtf8() + "\r\n")) {
                return false;
            }
        }
        return true;
    }
    // Runs a render to its end against the fake, with two places a request. The six places of kSix
    // therefore go out as three requests, of places 0 and 1, 2 and 3, 4 and 5, and the counts in
    // partialFailures depend on this. The arguments in more come last.
    RenderRun render(const QStringList& more = {}, const std::string& fault = {}) const {
        return runRender(QStringList{QStringLiteral("--catalogue"), catalogue(),
                                     QStringLiteral("--out"), out(),
                                     QStringLiteral("--weather-address"),
                                     QString::fromStdString(fault.empty() ? fake_->base() : fault),
                                     QStringLiteral("--places-per-request"), QStringLiteral("2"),
                                     QStringLiteral("--jobs"), QStringLiteral("2")} +
                         more);
    }
    // Reads the text of one range, 0 to 5, from the place's folder; the MP3 of the same range lies
    // beside it under the same number.
    QString text(const QString& coordinates, int number) const {
        return QString::fromUtf8(contentOf(out() + u'/' + coordinates + u'/' +
                                           QString::number(number) + QStringLiteral(".txt")));
    }

  private Q_SLOTS:
    void init() {
        fake_ = std::make_unique<OpenMeteoFake>();
        QVERIFY2(fake_->isRunning(), qPrintable(fake_->errorString()));
        // The answer for any place that a test gives none of its own. setPlaceAnswer and
        // setPlaceStatus later override it for single places.
        QVERIFY(fake_->setAnswer(kForecast, todaysAnswer()));
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
    }
    // Destroying the QTemporaryDir deletes the catalogue and all output with it. If init stopped
    // early, work_ may still be null, and reset accepts that.
    void cleanup() {
        fake_.reset();
        work_.reset();
    }

    // Four places, one of them named by two playlists, and a playlist of another server's MP3.
    void rendersEveryRange() {
        // "Москва 2" names another host and writes its coordinates with five decimals, yet is the
        // same place as "Москва"; "Радио" has no coordinates in its address. Six playlists thus
        // give four places.
        QVERIFY(
            makeCatalogue({{QStringLiteral("Беларусь"), QStringLiteral("Минск"),
                            QStringLiteral("http://127.0.0.1:47380/53.9000,27.5667/0.mp3")},
                           {QStringLiteral("Беларусь"), QStringLiteral("Радио"),
                            QStringLiteral("http://127.0.0.1:9/today.mp3")},
                           {QStringLiteral("Россия"), QStringLiteral("Москва"),
                            QStringLiteral("http://127.0.0.1:47380/55.7558,37.6173/0.mp3")},
                           {QStringLiteral("Россия"), QStringLiteral("Москва 2"),
                            QStringLiteral("http://localhost:9/55.75580,37.61730/0.mp3")},
                           {QStringLiteral("Россия"), QStringLiteral("Тверь"),
                            QStringLiteral("http://127.0.0.1:47380/56.8587,35.9176/0.mp3")},
                           {QStringLiteral("Чили"), QStringLiteral("Сантьяго"),
                            QStringLiteral("http://127.0.0.1:47380/-33.4489,-70.6693/0.mp3")}}));
        // This base address ends in a slash, and the copies checked below must still have a single
        // slash before the coordinates.
        const RenderRun run =
            render({QStringLiteral("--base-address"), QStringLiteral("https://127.0.0.1:8443/f/")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
        QVERIFY2(run.output.startsWith(QStringLiteral("Готово за ")), qPrintable(run.output));
        // 4 places * 6 ranges * 2 files, an MP3 and a text, make 48. The playlists are not in this
        // number.
        QVERIFY2(run.output.contains(QStringLiteral(": мест 4 (плейлистов 6), речь в 2 процессах; "
                                                    "файлов записано 48, без изменений 0.\n")),
                 qPrintable(run.output));
        // The summary counts calls apart from HTTP requests: 5 calls here, against the two
        // requests checked below.
        QVERIFY2(run.output.contains(QStringLiteral("вызовов по счёту Open-Meteo — 5;")),
                 qPrintable(run.output));

        // Two places a request, in the catalogue's order, each request after the last has ended.
        QCOMPARE(fake_->queries(kForecast).size(), 2);
        // The first two fields of the query are compared, latitudes and longitudes as two lists
        // matched by position. Moscow stands there once though two playlists name it, and the
        // playlist without coordinates is passed over.
        QCOMPARE(fake_->queries(kForecast).at(0).section(u'&', 0, 1),
                 QStringLiteral("latitude=53.9000,55.7558&longitude=27.5667,37.6173"));
        QCOMPARE(fake_->queries(kForecast).at(1).section(u'&', 0, 1),
                 QStringLiteral("latitude=56.8587,-33.4489&longitude=35.9176,-70.6693"));
        // Replays the server's log as a running count of open requests: one after the other gives
        // 1, 0, 1, 0, while two that overlap reach 2 and fail.
        int open = 0;
        for (const ForecastServer::Event& event : fake_->server().log()) {
            open += event.kind == QStringLiteral("open") ? 1 : 0;
            open -= event.kind == QStringLiteral("close") ? 1 : 0;
            QVERIFY2(open <= 1, "two requests at once");
        }

        for (const QString& place :
             {QStringLiteral("53.9000,27.5667"), QStringLiteral("55.7558,37.6173"),
              QStringLiteral("56.8587,35.9176"), QStringLiteral("-33.4489,-70.6693")}) {
            for (int number = 0; number <= 5; ++number) {
                const QByteArray mp3 =
                    contentOf(out() + u'/' + place + QStringLiteral("/%1.mp3").arg(number));
                // The size is checked first, so that at(0) below is within the data.
                QVERIFY2(mp3.size() > 4000, qPrintable(place));
                QCOMPARE(static_cast<unsigned char>(mp3.at(0)), 0xFF);  // an MPEG frame's sync
                const QString written = text(place, number);
                QVERIFY(written.endsWith(u'\n'));
                // The newline at the end is cut off before the comparison. The fake gives all four
                // places the same answer with Moscow's offset, so Santiago's text too is checked
                // against Moscow's hour.
                QCOMPARE(withoutHeadings(written.chopped(1)),
                         spokenRange(number, placeHour(kMoscowOffset)));
            }
        }
        // The copy puts the base address in place of the playlist's own server and ends the line
        // with LF. "Москва 2" below gets the same address, with its coordinates brought to four
        // decimals.
        QCOMPARE(contentOf(out() + QStringLiteral("/data/Россия/Москва.m3u")),
                 QByteArray("https://127.0.0.1:8443/f/55.7558,37.6173/0.mp3\n"));
        QCOMPARE(contentOf(out() + QStringLiteral("/data/Россия/Москва 2.m3u")),
                 QByteArray("https://127.0.0.1:8443/f/55.7558,37.6173/0.mp3\n"));
        QCOMPARE(contentOf(out() + QStringLiteral("/data/Чили/Сантьяго.m3u")),
                 QByteArray("https://127.0.0.1:8443/f/-33.4489,-70.6693/0.mp3\n"));
        // An address without coordinates keeps its own server; just the line ending differs from
        // the catalogue's.
        QCOMPARE(contentOf(out() + QStringLiteral("/data/Беларусь/Радио.m3u")),
                 QByteArray("http://127.0.0.1:9/today.mp3\n"));
        // Nothing else may lie beside the country folders in the listeners' copy.
        QCOMPARE(entriesOf(out() + QStringLiteral("/data")),
                 (QStringList{QStringLiteral("Беларусь"), QStringLiteral("Россия"),
                              QStringLiteral("Чили")}));
    }

    // The same weather again writes nothing; one place's new weather, that place's files.
    void secondRenderWritesWhatChanged() {
        QVERIFY(makeCatalogue(kSix));
        const RenderRun first =
            render({QStringLiteral("--base-address"), QStringLiteral("http://127.0.0.1:8080")});
        QVERIFY2(first.exitCode == 0, qPrintable(first.output + first.errors));
        const QMap<QString, QByteArray> before = filesOf(out());
        const QDateTime written =
            QFileInfo(out() + QStringLiteral("/55.7558,37.6173/0.mp3")).lastModified();
        // Lets the clock move on, so that a file written again would show a later modification
        // time even with the same bytes.
        QThread::msleep(20);

        const RenderRun same =
            render({QStringLiteral("--base-address"), QStringLiteral("http://127.0.0.1:8080")});
        QVERIFY2(same.exitCode == 0, qPrintable(same.output + same.errors));
        // 6 places * 6 ranges * 2 files = 72, none of them written again.
        QVERIFY2(same.output.contains(QStringLiteral("файлов записано 0, без изменений 72.")),
                 qPrintable(same.output));
        QVERIFY2(same.output.contains(QStringLiteral("плейлистов записано 0, без изменений 6.")),
                 qPrintable(same.output));
        // Checks the summary's claim on the disk: comparing contents would not notice a file
        // rewritten with equal bytes, the modification time does.
        QCOMPARE(QFileInfo(out() + QStringLiteral("/55.7558,37.6173/0.mp3")).lastModified(),
                 written);

        // Kazan alone gets warmer weather; the other five places still receive the answer set in
        // init.
        QVERIFY(
            fake_->setPlaceAnswer(kForecast, QStringLiteral("55.7963,49.1088"), warmerAnswer()));
        const RenderRun changed =
            render({QStringLiteral("--base-address"), QStringLiteral("http://127.0.0.1:8080")});
        QVERIFY2(changed.exitCode == 0, qPrintable(changed.output + changed.errors));
        // Kazan's 6 ranges * 2 files are 12 of the 72, which leaves 60 as they were.
        QVERIFY2(changed.output.contains(QStringLiteral("файлов записано 12, без изменений 60.")),
                 qPrintable(changed.output));
        const QMap<QString, QByteArray> after = filesOf(out());
        QCOMPARE(after.keys(), before.keys());
        // Two truths are compared: a file differs from before exactly when it lies in Kazan's
        // folder. This catches both a stale file there and a changed one elsewhere, playlists
        // included.
        for (auto file = after.cbegin(); file != after.cend(); ++file) {
            QCOMPARE(file.value() != before.value(file.key()),
                     file.key().startsWith(QStringLiteral("55.7963,49.1088/")));
        }
    }

    // A render whose weather did not come for some places: their files stay as the render
    // before left them, the others are new, and the summary lists them with why.
    void partialFailures_data() {
        QTest::addColumn<int>("place");          // of kSix, whose request or entry fails
        QTest::addColumn<int>("status");         // the request's status, or 0
        QTest::addColumn<QByteArray>("entry");   // else the place's entry in the answer
        QTest::addColumn<QList<int>>("failed");  // the places left as they were
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("reason");
        // Place 2 shares the second request with place 3, so both keep their files; the third
        // request is still sent and places 4 and 5 are renewed.
        QTest::newRow("the second request answered 500")
            << 2 << 500 << QByteArray() << QList<int>{2, 3} << 3 << "отказал";
        // After a 429 the render asks no more: places 2 and 3 were refused, 4 and 5 are never
        // asked for, and the fake sees two requests instead of three.
        QTest::newRow("the second request answered 429: no third")
            << 3 << 429 << QByteArray() << QList<int>{2, 3, 4, 5} << 2 << "отказал";
        // Here the answer still has an entry for each place asked, so the bad one costs place 3
        // alone and place 2 is renewed from the same answer.
        QTest::newRow("one place without hours")
            << 3 << 0 << QByteArray(R"({"hourly":{}})") << QList<int>{3} << 3 << "не прогноз";
        // An empty entry makes the fake leave the place out. One entry then answers a request for
        // two places, and neither 4 nor 5 is renewed, though the entry for 5 was there.
        QTest::newRow("one place left out of the answer")
            << 4 << 0 << QByteArray() << QList<int>{4, 5} << 3 << "не прогноз";
    }
    void partialFailures() {
        QFETCH(int, place);
        QFETCH(int, status);
        QFETCH(QByteArray, entry);
        QFETCH(QList<int>, failed);
        QFETCH(int, requests);
        QFETCH(QString, reason);
        QVERIFY(makeCatalogue(kSix));
        // This render succeeds and leaves the files that the failing places must keep.
        const RenderRun first = render();
        QVERIFY2(first.exitCode == 0, qPrintable(first.output + first.errors));
        const QMap<QString, QByteArray> before = filesOf(out());

        // All places get warmer weather, so each place that is renewed must differ from before;
        // with the old answer, renewed and kept files could not be told apart.
        QVERIFY(fake_->setAnswer(kForecast, warmerAnswer()));
        const QString coordinates = coordinatesOf(kSix.at(place));
        if (status != 0) {
            QVERIFY(fake_->setPlaceStatus(kForecast, coordinates, status));
        } else {
            QVERIFY(fake_->setPlaceAnswer(kForecast, coordinates, entry));
        }
        // The fake goes on counting from the first render, so the second one's requests are the
        // difference.
        const int asked = fake_->requests(kForecast);
        const RenderRun second = render();
        // Exit code 1 stands for a render that left some places as they were; 0 is full success,
        // and 2 is a render refused before it began, as the tests below check.
        QCOMPARE(second.exitCode, 1);
        QCOMPARE(fake_->requests(kForecast) - asked, requests);
        const QMap<QString, QByteArray> after = filesOf(out());
        for (int i = 0; i < kSix.size(); ++i) {
            const QString folder = coordinatesOf(kSix.at(i)) + u'/';
            for (int number = 0; number <= 5; ++number) {
                const QString mp3 = folder + QString::number(number) + QStringLiteral(".mp3");
                const QString txt = folder + QString::number(number) + QStringLiteral(".txt");
                // Unchanged must equal failed, for the text and the MP3 alike: a failed place that
                // changed is an error, and so is a good place that did not.
                QCOMPARE(after.value(txt) == before.value(txt), failed.contains(i));
                QCOMPARE(after.value(mp3) == before.value(mp3), failed.contains(i));
            }
            const QString listed = QStringLiteral("  ") + coordinatesOf(kSix.at(i)) +
                                   QStringLiteral(" — Россия/") + kSix.at(i).name + u'\n';
            QCOMPARE(second.output.contains(listed), failed.contains(i));
        }
        // After a 429 the four failed places are listed in two groups: the 2 whose request was
        // refused are counted here, and the 2 never asked for come under the message checked
        // below.
        QVERIFY2(second.output.contains(
                     QStringLiteral("Файлы не обновлены, остались прежние (мест: %1): ")
                         .arg(status == 429 ? 2 : failed.size())),
                 qPrintable(second.output));
        QVERIFY2(second.output.contains(reason), qPrintable(second.output));
        if (status == 429) {
            QVERIFY2(second.output.contains(
                         QStringLiteral("погода не запрошена: сервер погоды http://127.0.0.1:")),
                     qPrintable(second.output));
        }
    }

    // Killed while it writes, the render leaves each file whole, the old or the new, and an
    // MP3 beside each text; the next render finishes the work, and no speech worker outlives
    // the render. (The same text is not spoken into the same bytes twice: each MP3 is checked
    // for whole frames to its end, each text against a render that ran to its end.)
    void killedRenderLeavesWholeFiles() {
        // Forty distinct places, half a degree of latitude and one of longitude apart: i = 3 gives
        // "41.5000,33.0000". The number of places makes the render long enough to be caught
        // halfway.
        QList<Locality> many;
        for (int i = 0; i < 40; ++i) {
            many.append(Locality{QStringLiteral("Страна"),
                                 QStringLiteral("Место %1").arg(i, 2, 10, QChar(u'0')),
                                 QStringLiteral("http://127.0.0.1:47380/%1,%2/0.mp3")
                                     .arg(40 + i * 0.5, 0, 'f', 4)
                                     .arg(30.0 + i, 0, 'f', 4)});
        }
        QVERIFY(makeCatalogue(many));
        // A folder beside out(), filled by a render that runs to its end with the same weather.
        // Its texts are what the files of the killed render are held against.
        const QString reference = work_->filePath(QStringLiteral("reference"));
        const RenderRun whole = runRender(
            {QStringLiteral("--catalogue"), catalogue(), QStringLiteral("--out"), reference,
             QStringLiteral("--weather-address"), QString::fromStdString(fake_->base()),
             QStringLiteral("--jobs"), QStringLiteral("4")});
        QVERIFY2(whole.exitCode == 0, qPrintable(whole.output + whole.errors));
        QMap<QString, QByteArray> expected = filesOf(reference);
        expected.remove(QStringLiteral(".render-lock"));
        // 40 places * 12 files = 480. No playlists are among them, as this render was given no
        // base address.
        QCOMPARE(expected.size(), 480);
        // Returns the number of finished files as a string, or a complaint in words. toInt() turns
        // a complaint into 0, so the checks below fail on it and print it. An MP3 without its text
        // is accepted, since the MP3 must be in place before its text.
        const auto checkWhole = [&](const QMap<QString, QByteArray>& files) {
            int count = 0;
            for (auto file = files.cbegin(); file != files.cend(); ++file) {
                const QString& path = file.key();
                if (QFileInfo(path).fileName().startsWith(u'.')) {
                    continue;  // a temporary file, or the lock
                }
                ++count;
                if (path.endsWith(QStringLiteral(".txt"))) {
                    if (file.value() != expected.value(path)) {
                        return QStringLiteral("not the text: ") + path;
                    }
                    if (!files.contains(path.chopped(4) + QStringLiteral(".mp3"))) {
                        return QStringLiteral("a text without its MP3: ") + path;
                    }
                } else if (wholeFrames(file.value()) < 40) {
                    return QStringLiteral("not a whole MP3: ") + path;
                }
            }
            return QString::number(count);
        };

        QProcess killed;
        startRender(killed,
                    {QStringLiteral("--catalogue"), catalogue(), QStringLiteral("--out"), out(),
                     QStringLiteral("--weather-address"), QString::fromStdString(fake_->base()),
                     QStringLiteral("--jobs"), QStringLiteral("1")});
        QVERIFY(killed.waitForStarted(10000));
        const QDeadlineTimer deadline(60000);
        // Waits until some files are there, the lock and temporary ones counted, so that the kill
        // falls well before the 480th. The time limit and the state end the wait if the render
        // stalls or stops by itself.
        while (filesOf(out()).size() < 20 && !deadline.hasExpired() &&
               killed.state() == QProcess::Running) {
            QThread::msleep(5);
        }
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(10000));
        // Tells a render that the signal ended from one that had finished before it.
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QString left = checkWhole(filesOf(out()));
        // At least one finished file and fewer than all: otherwise the kill came too early or too
        // late to show anything.
        QVERIFY2(left.toInt() > 0 && left.toInt() < 480, qPrintable(left));
        // The workers end with the render that forked them.
        const QDeadlineTimer gone(5000);
        // A forked worker keeps its parent's command line, so the output path in /proc/PID/cmdline
        // gives it away. Each pass starts from false and looks at all processes again, until none
        // is found or five seconds have passed.
        bool workers = true;
        while (workers && !gone.hasExpired()) {
            workers = false;
            for (const QString& process : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                workers = workers || contentOf(QStringLiteral("/proc/%1/cmdline").arg(process))
                                         .contains(QFile::encodeName(out()));
            }
            QThread::msleep(50);
        }
        QVERIFY2(!workers, "a speech worker outlived the render");

        // Runs over the folder as the kill left it. A killed process cannot tidy up after itself,
        // so exit code 0 also shows that its lock does not keep the next render out.
        const RenderRun again = render();
        QVERIFY2(again.exitCode == 0, qPrintable(again.output + again.errors));
        QMap<QString, QByteArray> now = filesOf(out());
        now.remove(QStringLiteral(".render-lock"));
        QCOMPARE(now.keys(), expected.keys());  // no temporary file left
        QCOMPARE(checkWhole(now), QStringLiteral("480"));
    }

    // The first render is held up by a slow weather server while a second one starts on the same
    // folder. The second must be refused at once, and the first must still finish undisturbed.
    void oneRenderAtATime() {
        QVERIFY(makeCatalogue(kSix));
        QProcess slow;
        startRender(slow, {QStringLiteral("--catalogue"), catalogue(), QStringLiteral("--out"),
                           out(), QStringLiteral("--weather-address"),
                           QString::fromStdString(fake_->base(QStringLiteral("delay=3"))),
                           QStringLiteral("--jobs"), QStringLiteral("2")});
        QVERIFY(slow.waitForStarted(10000));
        const QDeadlineTimer deadline(10000);
        // A request at the fake shows that the first render is well under way. The test relies on
        // the lock being taken before the weather is asked for; starting the second sooner could
        // let it win the folder.
        while (fake_->requests(kForecast) == 0 && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        const RenderRun second = render();
        QCOMPARE(second.exitCode, 2);
        QVERIFY2(second.errors.contains(QStringLiteral(
                     "в эту папку уже пишет другой запуск brisolt-forecasts render")),
                 qPrintable(second.errors));
        QVERIFY(slow.waitForFinished(60000));
        QCOMPARE(slow.exitCode(), 0);
    }

    // CATALOGUE and OUT are placeholders. Qt Test calls this function before init, when there is
    // no working folder yet, so badOptions puts the real paths in.
    void badOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no output folder")
            << QStringList{QStringLiteral("--catalogue"), QStringLiteral("CATALOGUE")}
            << "нужны --catalogue ПАПКА и --out ПАПКА";
        QTest::newRow("no catalogue folder")
            << QStringList{QStringLiteral("--catalogue"), QStringLiteral("/nonexistent/data"),
                           QStringLiteral("--out"), QStringLiteral("OUT")}
            << "нет папки каталога «/nonexistent/data»";
        QTest::newRow("a base address of no web")
            << QStringList{QStringLiteral("--catalogue"),    QStringLiteral("CATALOGUE"),
                           QStringLiteral("--out"),          QStringLiteral("OUT"),
                           QStringLiteral("--base-address"), QStringLiteral("ftp://127.0.0.1/f")}
            << "--base-address: нужен адрес http:// или https:// без пробелов";
        // The base address becomes part of a line in each playlist, so a line break in it would
        // add a second address there.
        QTest::newRow("a base address with a line break")
            << QStringList{QStringLiteral("--catalogue"),
                           QStringLiteral("CATALOGUE"),
                           QStringLiteral("--out"),
                           QStringLiteral("OUT"),
                           QStringLiteral("--base-address"),
                           QStringLiteral("https://127.0.0.1/f/\nhttp://127.0.0.2/")}
            << "--base-address: нужен адрес http:// или https:// без пробелов";
        // With the row after it, tries both ends of the range: 0 and 1001 are the nearest values
        // outside 1 to 1000.
        QTest::newRow("no places a request") << QStringList{QStringLiteral("--catalogue"),
                                                            QStringLiteral("CATALOGUE"),
                                                            QStringLiteral("--out"),
                                                            QStringLiteral("OUT"),
                                                            QStringLiteral("--places-per-request"),
                                                            QStringLiteral("0")}
                                             << "--places-per-request: нужно число от 1 до 1000";
        QTest::newRow("more than Open-Meteo takes")
            << QStringList{QStringLiteral("--catalogue"),
                           QStringLiteral("CATALOGUE"),
                           QStringLiteral("--out"),
                           QStringLiteral("OUT"),
                           QStringLiteral("--places-per-request"),
                           QStringLiteral("1001")}
            << "--places-per-request: нужно число от 1 до 1000";
        QTest::newRow("no jobs") << QStringList{QStringLiteral("--catalogue"),
                                                QStringLiteral("CATALOGUE"),
                                                QStringLiteral("--out"),
                                                QStringLiteral("OUT"),
                                                QStringLiteral("--jobs"),
                                                QStringLiteral("0")}
                                 << "--jobs: нужно число от 1 до 1024";
        QTest::newRow("a weather address of no web")
            << QStringList{QStringLiteral("--catalogue"),
                           QStringLiteral("CATALOGUE"),
                           QStringLiteral("--out"),
                           QStringLiteral("OUT"),
                           QStringLiteral("--weather-address"),
                           QStringLiteral("open-meteo.com")}
            << "адрес сервера погоды — не адрес http:// или https://";
        QTest::newRow("an argument too many")
            << QStringList{QStringLiteral("--catalogue"), QStringLiteral("CATALOGUE"),
                           QStringLiteral("--out"), QStringLiteral("OUT"), QStringLiteral("more")}
            << "лишние аргументы: more";
    }
    void badOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The catalogue folder has to exist, or its absence could be reported in place of the
        // fault that the row is about.
        QVERIFY(QDir().mkpath(catalogue()));
        // The replacement minds upper and lower case, so the options --catalogue and --out
        // themselves stay as they are.
        arguments.replaceInStrings(QStringLiteral("CATALOGUE"), catalogue());
        arguments.replaceInStrings(QStringLiteral("OUT"), out());
        const RenderRun run = runRender(arguments, 30000);
        QCOMPARE(run.exitCode, 2);
        // The whole error output is compared, so a second message or a usage text would fail the
        // test.
        QCOMPARE(run.errors, QStringLiteral("brisolt-forecasts render: ") + message + u'\n');
        // Bad options must be refused before anything is created on the disk.
        QVERIFY(!QFileInfo::exists(out()));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRender)
#include "test_render.moc"
