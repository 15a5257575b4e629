// SPDX-License-Identifier: GPL-3.0-or-later
// The world catalogue made from a small location database and its translations, made here
// with msgfmt; the counts of the system's own database; a catalogue the user changed kept, also
// when its record is damaged or a name is taken while make writes it.

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "catalogue/catalogue.h"
#include "catalogue/names.h"
#include "catalogue/place_editing.h"
#include "support/child_process.h"
#include "support/fixture_files.h"
#include "support/small_file_system.h"
#include "support/unprivileged.h"
#include "world/catalogue_making.h"
#include "world/place_editing.h"
#include "world/translations.h"
#include "world/world.h"

using namespace world;

namespace {

// Two Huelvas in two regions, a name with "." and "/", two names alike but for letter case and
// without a region, a city without coordinates, a weather station, two cities at the same
// coordinates, a city of another country at a Spanish city's coordinates, a country without
// cities, and a country whose name has a context that a state of another country shares without
// it.
const char* const kLocations = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE gweather SYSTEM "locations.dtd">
<gweather format="1.0">
  <region>
    <_name>Europe</_name>
    <country>
      <_name>Spain</_name>
      <iso-code>ES</iso-code>
      <fips-code>SP</fips-code>
      <state>
        <_name>Andalusia</_name>
        <fips-code>SP51</fips-code>
        <city>
          <_name msgctxt="City in Spain">Huelva</_name>
          <coordinates>37.25 -6.95</coordinates>
        </city>
      </state>
      <state>
        <_name>Castile</_name>
        <city>
          <_name>Huelva</_name>
          <coordinates>40.000001 -3.5</coordinates>
        </city>
      </state>
      <location>
        <name>Station</name>
        <code>LEXX</code>
        <coordinates>10 10</coordinates>
      </location>
      <city>
        <_name>St. Cruz/Norte</_name>
        <coordinates>28.4 -16.3</coordinates>
      </city>
      <city>
        <_name>Nowhere</_name>
      </city>
      <city>
        <_name>Twin</_name>
        <coordinates>41 2</coordinates>
      </city>
      <city>
        <_name>twin</_name>
        <coordinates>42 2</coordinates>
      </city>
      <city>
        <_name>Bray</_name>
        <coordinates>43 3</coordinates>
      </city>
      <city>
        <_name>Wicklow</_name>
        <coordinates>43 3</coordinates>
      </city>
    </country>
    <country>
      <_name msgctxt="Country">Georgia</_name>
      <iso-code>GE</iso-code>
      <city>
        <_name>Tbilisi</_name>
        <coordinates>41.693333 44.801667</coordinates>
      </city>
      <city>
        <_name>Twin Town</_name>
        <coordinates>41 2</coordinates>
      </city>
    </country>
    <country>
      <_name>Atlantis</_name>
      <iso-code>AT</iso-code>
    </country>
  </region>
</gweather>
)";

// Source text for msgfmt. "Georgia" is there twice: looked up without its context the country
// would become "Джорджия". Both Huelvas become "Уэльва", so their translated names clash and need
// their regions. Names that are missing here, such as "Tbilisi", stay in English.
const char* const kTranslations = R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Spain"
msgstr "Испания"

msgctxt "City in Spain"
msgid "Huelva"
msgstr "Уэльва"

msgid "Huelva"
msgstr "Уэльва"

msgid "Andalusia"
msgstr "Андалусия"

msgid "Castile"
msgstr "Кастилия"

msgctxt "Country"
msgid "Georgia"
msgstr "Грузия"

msgid "Georgia"
msgstr "Джорджия"
)";

// Has to match the text of kLocations exactly, line break and indentation included. If it didn't,
// the replacement would change nothing and the "newer" database would hold no new city.
const char* const kExtraCity = R"(      <city>
        <_name>Tbilisi</_name>)";
// Ends with the very text it replaces, so the rest of the Tbilisi element still follows and the
// XML stays well formed.
const char* const kWithExtraCity = R"(      <city>
        <_name>Batumi</_name>
        <coordinates>41.65 41.633333</coordinates>
      </city>
      <city>
        <_name>Tbilisi</_name>)";

// Paths go to the functions under test as bytes in the file system's encoding, which the Cyrillic
// folder names depend on.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Every entry below folder, relative, sorted; hidden ones included.
QStringList entriesBelow(const QString& folder) {
    QStringList entries;
    // Hidden entries are asked for because the record's name begins with a dot, and because
    // leftovers should show up whatever they are called.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries.append(QDir(folder).relativeFilePath(it.next()));
    }
    // Sorts by character code: the record first, Latin before Cyrillic, capitals before small
    // letters, so "Twin.m3u" comes well before "twin 2.m3u". The expected lists in the tests have
    // to be written in this order.
    entries.sort();
    return entries;
}

// The exact content expected of a made playlist: one line with the local port, the coordinates as
// text with four decimals, and a line feed at the end.
QByteArray playlist(const char* coordinates) {
    return QByteArray("http://127.0.0.1:") + QByteArray::number(brisolt::kForecastPort) + '/' +
           coordinates + "/0.mp3\n";
}

// Tells "the small file system couldn't be mounted" apart from the child's real failures, which
// use 1 to 3. The parent skips the test on this code and fails it on the others.
constexpr int kNoSetUp = 77;

}  // namespace

// Makes catalogues in temporary folders and compares both the counts in the report and the files
// on disk. initTestCase prepares one database and one compiled translation, which the tests share
// and don't change; a test that needs other input writes its own and points a copy of the options
// at it. Making again in the same folder is how most tests look at what the record remembers, so
// the order of steps inside a test matters.
class CatalogueMakerTest final : public QObject {
    Q_OBJECT

  private:
    // Holds the shared database and translation, and removes them when the test object is
    // destroyed.
    QTemporaryDir dir_;
    QString locations_;
    QString translations_;

    // Options for the shared fixtures; a test changes single fields of the copy it gets. force is
    // for making again from an unchanged database, where the run would otherwise end early and
    // report upToDate.
    MakeOptions options(const QString& catalogue, bool force = false) const {
        MakeOptions made;
        made.catalogue = local(catalogue);
        made.locations = local(locations_);
        made.translations = local(translations_);
        made.force = force;
        return made;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        locations_ = dir_.filePath(QStringLiteral("Locations.xml"));
        translations_ = dir_.filePath(QStringLiteral("ru.mo"));
        QVERIFY(writeFixtureFile(locations_, kLocations));
        const QString po = dir_.filePath(QStringLiteral("ru.po"));
        QVERIFY(writeFixtureFile(po, kTranslations));
        QProcess msgfmt;
        // The translations are compiled by the real tool, so the reader is tested on a genuine .mo
        // file and not on bytes composed by the test.
        msgfmt.start(QStringLiteral("msgfmt"), {QStringLiteral("-o"), translations_, po});
        // Fails with a hint when the tool is absent or rejects the text. When initTestCase fails,
        // Qt Test runs none of the tests, so none meets a missing translation file.
        QVERIFY2(msgfmt.waitForFinished(20000) && msgfmt.exitCode() == 0,
                 "msgfmt (package gettext) is needed");
    }

    void makesTheCatalogueInRussian() {
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        // The data folder doesn't exist yet, so the run has to make it.
        const MakeReport report = makeCatalogue(options(data));
        QVERIFY2(report.ok, qPrintable(report.error));
        QVERIFY(report.warning.isEmpty());
        QCOMPARE(report.countries, 2);  // Atlantis has no city
        QCOMPARE(report.places, 9);     // Nowhere has no coordinates; the station is no city
        // Only localities are counted: the two Huelvas. The countries have Russian names as well
        // but don't add to it.
        QCOMPARE(report.translated, 2);
        QCOMPARE(report.written, 9);  // two at the same coordinates, and one at another country's
        // The dot of "St. Cruz/Norte" goes and its slash becomes a hyphen. The two Huelvas are
        // told apart by region, while "twin" has no region and takes a number because it differs
        // from "Twin" in letter case alone. "Twin Town" needs nothing, as its country has no other
        // of that name.
        QCOMPARE(
            entriesBelow(data),
            (QStringList{".catalogue-made", "Грузия", "Грузия/Tbilisi.m3u", "Грузия/Twin Town.m3u",
                         "Испания", "Испания/Bray.m3u", "Испания/St Cruz-Norte.m3u",
                         "Испания/Twin.m3u", "Испания/Wicklow.m3u", "Испания/twin 2.m3u",
                         "Испания/Уэльва (Андалусия).m3u", "Испания/Уэльва (Кастилия).m3u"}));
        QCOMPARE(contentOf(data + QStringLiteral("/Испания/Уэльва (Андалусия).m3u")),
                 playlist("37.2500,-6.9500"));
        // Coordinates are rounded to four decimals, so 40.000001 becomes 40.0000.
        QCOMPARE(contentOf(data + QStringLiteral("/Испания/Уэльва (Кастилия).m3u")),
                 playlist("40.0000,-3.5000"));
        // Rounded, not cut off: 44.801667 gives 44.8017.
        QCOMPARE(contentOf(data + QStringLiteral("/Грузия/Tbilisi.m3u")),
                 playlist("41.6933,44.8017"));
        // What the window lists: the record is no country, every name lists whole.
        const std::string catalogue = local(data);
        QCOMPARE(catalogue::ListCountries(catalogue).size(), std::size_t{2});
        // The address is read back without the line feed that ends the playlist, so the expected
        // text loses its last character.
        QCOMPARE(catalogue::ReadForecastAddress("Испания", "St Cruz-Norte.m3u", catalogue),
                 playlist("28.4000,-16.3000").chopped(1).toStdString());

        // Made from the same database again: nothing read, nothing changed.
        const QByteArray record = contentOf(data + QStringLiteral("/.catalogue-made"));
        const MakeReport again = makeCatalogue(options(data));
        QVERIFY(again.ok && again.upToDate);
        QCOMPARE(contentOf(data + QStringLiteral("/.catalogue-made")), record);
    }

    // The database's wrong Russian names are corrected as the catalogue is made: only while the
    // translation is the wrong one, and never in a catalogue made before with the wrong name.
    void correctsMistranslatedNames() {
        QTemporaryDir work;
        const QString locations = work.filePath(QStringLiteral("Locations.xml"));
        QVERIFY(writeFixtureFile(locations, R"(<?xml version="1.0" encoding="utf-8"?>
<gweather format="1.0">
  <region>
    <country>
      <_name msgctxt="Country">Antigua and Barbuda</_name>
      <iso-code>AG</iso-code>
      <city><_name>Saint John's</_name><coordinates>17.116667 -61.85</coordinates></city>
    </country>
    <country>
      <_name>Russia</_name>
      <iso-code>RU</iso-code>
      <city><_name>Engel's</_name><coordinates>51.483333 46.2</coordinates></city>
      <city><_name>Mecca</_name><coordinates>50 40</coordinates></city>
      <city><_name>Quito</_name><coordinates>51 41</coordinates></city>
    </country>
  </region>
</gweather>
)"));
        // Mecca's "M" is Latin, as in the database; Quito's name is not the wrong one corrected.
        const QString po = work.filePath(QStringLiteral("ru.po"));
        QVERIFY(writeFixtureFile(po, R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgctxt "Country"
msgid "Antigua and Barbuda"
msgstr "Антигуа и Барбуды"

msgid "Saint John's"
msgstr "Сент-Джонс"

msgid "Russia"
msgstr "Россия"

msgid "Engel's"
msgstr "Энгель"

msgid "Mecca"
msgstr "Mекка"

msgid "Quito"
msgstr "Кито-на-Волге"
)"));
        const QString mo = work.filePath(QStringLiteral("ru.mo"));
        // execute gives a negative number when the program can't be started, so comparing with 0
        // covers that as well as a failed compilation.
        QCOMPARE(QProcess::execute(QStringLiteral("msgfmt"), {QStringLiteral("-o"), mo, po}), 0);
        const QString data = work.filePath(QStringLiteral("data"));
        MakeOptions made;
        made.catalogue = local(data);
        made.locations = local(locations);
        made.translations = local(mo);
        const MakeReport first = makeCatalogue(made);
        QVERIFY2(first.ok, qPrintable(first.error));
        // Three names come out corrected. "Кито-на-Волге" stays although its English name is
        // Quito, which shows that the English name alone doesn't trigger a correction; the
        // translation has to be the wrong one too.
        const QStringList corrected{".catalogue-made",
                                    "Антигуа и Барбуда",
                                    "Антигуа и Барбуда/Сент-Джонс.m3u",
                                    "Россия",
                                    "Россия/Кито-на-Волге.m3u",
                                    "Россия/Мекка.m3u",
                                    "Россия/Энгельс.m3u"};
        QCOMPARE(entriesBelow(data), corrected);

        // A catalogue of an older version, with the database's names: left as it is.
        QVERIFY(QFile::rename(data + QStringLiteral("/Россия/Энгельс.m3u"),
                              data + QStringLiteral("/Россия/Энгель.m3u")));
        QVERIFY(QFile::rename(data + QStringLiteral("/Антигуа и Барбуда"),
                              data + QStringLiteral("/Антигуа и Барбуды")));
        const QStringList old = entriesBelow(data);
        // The database hasn't changed, so without force the run would end before it looked at the
        // renamed entries.
        made.force = true;
        const MakeReport again = makeCatalogue(made);
        QVERIFY2(again.ok, qPrintable(again.error));
        // Zero means that the corrected names weren't written beside the old ones, where each of
        // these places would have been listed twice.
        QCOMPARE(again.written, 0);
        QCOMPARE(entriesBelow(data), old);
    }

    void duplicatesToldApart() {
        // Each entry has its own coordinates, so clashes can come from the names alone. The order
        // matters, as earlier entries keep the plainer name.
        std::vector<Place> places{
            {"Испания", "ES", "Уэльва", "Андалусия", 1, 1, {}},
            {"Испания", "ES", "уэльва", "Кастилия", 2, 2, {}},
            {"Испания", "ES", "Уэльва (Андалусия)", "", 3, 3, {}},  // already taken by a region's
            {"Испания", "ES", "Мадрид", "", 4, 4, {}},
            {"Испания", "ES", "Мадрид", "", 5, 5, {}},
            {"Испания", "ES", "Мадрид 2", "", 6, 6, {}},
            {"Франция", "FR", "Мадрид", "", 7, 7, {}},  // another country: no clash
            {"Франция", "FR", std::string(catalogue::kMaxNameCharacters, 'x'), "", 8, 8, {}},
            {"Франция",
             "FR",
             std::string(catalogue::kMaxNameCharacters, 'x'),
             "",
             9,
             9,
             {}},  // cut, numbered
        };
        // Works on the vector in place and keeps its order, which lets the result be compared
        // entry by entry.
        makeNamesUnique(places);
        QStringList names;
        for (const Place& place : places) {
            names.append(QString::fromStdString(place.locality));
        }
        // The first two clash when case is ignored, so each gets its region. The third already
        // bears the name the first has just received and becomes "... 2". The second "Мадрид"
        // can't be "Мадрид 2", since another place is called that, and takes 3.
        QCOMPARE(names, (QStringList{"Уэльва (Андалусия)", "уэльва (Кастилия)",
                                     "Уэльва (Андалусия) 2", "Мадрид", "Мадрид 3", "Мадрид 2",
                                     "Мадрид", QString(catalogue::kMaxNameCharacters, u'x'),
                                     QString(catalogue::kMaxNameCharacters - 2, u'x') + " 2"}));
    }

    // Two country elements that give one folder (a database may list a country twice): their
    // localities are told apart as those of one country, so that no playlist stands for two.
    void countryListedTwiceKeepsBothPlaces() {
        QTemporaryDir work;
        const QString database = work.filePath(QStringLiteral("Locations.xml"));
        const QByteArray country =
            "<country><_name>Spain</_name><iso-code>ES</iso-code><state><_name>Andalusia</_name>"
            "<city><_name>Huelva</_name><coordinates>37.25 -6.95</coordinates></city></state>"
            "</country>";
        QVERIFY(
            writeFixtureFile(database, "<gweather format=\"1.0\"><region><_name>Europe</_name>" +
                                           country + country + "</region></gweather>"));
        World world;
        QString error;
        // An empty Translations object leaves the names in English.
        QVERIFY2(readWorld(local(database), Translations(), world, error), qPrintable(error));
        QStringList names;
        for (const Place& place : world.places) {
            names.append(QString::fromStdString(place.country + '/' + place.locality));
        }
        // The region is added first, but here it is the same for both, so a number has to follow.
        // With one shared name the second playlist would have had nowhere to go.
        QCOMPARE(names, (QStringList{"Spain/Huelva (Andalusia)", "Spain/Huelva (Andalusia) 2"}));
    }

    void badDatabase_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Empty content tells the test to write no file at all.
        QTest::newRow("missing") << QByteArray() << "не найдены";
        // The word is a signal to the test, which makes a folder under the database's name.
        QTest::newRow("a folder") << QByteArray("folder") << "это папка";
        QTest::newRow("not XML") << QByteArray(
                                        "\x7f"
                                        "ELF\x01\x02")
                                 << "не база населённых пунктов";
        QTest::newRow("another XML")
            << QByteArray("<?xml version=\"1.0\"?><html/>") << "не база населённых пунктов";
        // Cuts at the first city after byte 900. Everything read up to there is valid and some
        // elements are still open, so the error appears only after cities have been read; they
        // mustn't be used.
        QTest::newRow("cut short")
            << QByteArray(kLocations).left(QByteArray(kLocations).indexOf("<city>", 900))
            << "ошибка в строке";
        // Well-formed and with the right root element, yet refused: a database without cities
        // would otherwise give an empty catalogue that counts as made.
        QTest::newRow("no city") << QByteArray("<gweather><region/></gweather>")
                                 << "ни одного населённого пункта";
    }

    void badDatabase() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir work;
        const QString database = work.filePath(QStringLiteral("Locations.xml"));
        if (content == "folder") {
            QVERIFY(QDir().mkpath(database));
        } else if (!content.isEmpty()) {
            QVERIFY(writeFixtureFile(database, content));
        }
        const QString data = work.filePath(QStringLiteral("data"));
        MakeOptions made = options(data);
        made.locations = local(database);
        const MakeReport report = makeCatalogue(made);
        QVERIFY(!report.ok);
        // The message has to name the file as well as the reason, as the user may have several.
        QVERIFY2(report.error.contains(database) && report.error.contains(reason),
                 qPrintable(report.error));
        // Not even the folder is made, so the database is judged before anything is written.
        QVERIFY(!QFileInfo::exists(data));
    }

    void badTranslationsLeaveEnglishNames() {
        QTemporaryDir work;
        const QString garbage = work.filePath(QStringLiteral("ru.mo"));
        // Begins like a real .mo file, so a check of the first bytes passes and the nonsense after
        // them has to be caught.
        QVERIFY(writeFixtureFile(garbage, QByteArray("\xde\x12\x04\x95") + QByteArray(16, '\xff')));
        const QString data = work.filePath(QStringLiteral("not/yet/data"));  // folders made too
        MakeOptions made = options(data);
        made.translations = local(garbage);
        const MakeReport report = makeCatalogue(made);
        QVERIFY2(report.ok, qPrintable(report.error));
        // Missing Russian names are a warning and not an error; the catalogue is still made, and
        // the message names the damaged file.
        QVERIFY(report.warning.contains(garbage));
        // The region is still added, now in English: clashes are resolved on whatever names the
        // places end up with.
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/Spain/Huelva (Andalusia).m3u")));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/Georgia/Tbilisi.m3u")));
    }

    // The user's changes after a first make: an edited playlist, one of their own, a folder of
    // their own, a removed place, a renamed one. A newer database adds its new city only.
    void usersCatalogueKept() {
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QVERIFY(makeCatalogue(options(data)).ok);
        // Another address, a Windows line end and a comment: content that make would never write,
        // so any rewriting of the file would show.
        const QByteArray edited("http://example.org/my_0.mp3\r\n# mine\n");
        QVERIFY(writeFixtureFile(data + QStringLiteral("/Испания/Twin.m3u"), edited));
        QVERIFY(writeFixtureFile(data + QStringLiteral("/Испания/Мой город.m3u"), "mine\n"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Моя страна")));
        QVERIFY(QFile::remove(data + QStringLiteral("/Испания/St Cruz-Norte.m3u")));
        QVERIFY(QFile::rename(data + QStringLiteral("/Грузия/Tbilisi.m3u"),
                              data + QStringLiteral("/Грузия/Тбилиси.m3u")));
        const QStringList before = entriesBelow(data);

        QTemporaryDir newer;
        const QString newerLocations = newer.filePath(QStringLiteral("Locations.xml"));
        QVERIFY(writeFixtureFile(newerLocations,
                                 QByteArray(kLocations).replace(kExtraCity, kWithExtraCity)));
        // No force here: a database that has changed is reason enough to go through the places
        // again.
        MakeOptions made = options(data);
        made.locations = local(newerLocations);
        const MakeReport report = makeCatalogue(made);
        QVERIFY2(report.ok, qPrintable(report.error));
        QCOMPARE(report.written, 1);
        // All nine places of the first run count as known, including the removed "St Cruz-Norte"
        // and the renamed Tbilisi. Going by the files on disk, make would bring both back.
        QCOMPARE(report.keptRecorded, 9);

        // The state after the user's changes plus one playlist. It is sorted again because the new
        // entry is appended at the end while entriesBelow returns a sorted list.
        QStringList expected = before;
        expected.append(QStringLiteral("Грузия/Batumi.m3u"));
        expected.sort();
        QCOMPARE(entriesBelow(data), expected);
        QCOMPARE(contentOf(data + QStringLiteral("/Испания/Twin.m3u")), edited);
        QCOMPARE(contentOf(data + QStringLiteral("/Испания/Мой город.m3u")), QByteArray("mine\n"));
        QCOMPARE(contentOf(data + QStringLiteral("/Грузия/Batumi.m3u")),
                 playlist("41.6500,41.6333"));
    }

    // A catalogue of an older version, with no record: playlists of the same names kept, the
    // rest added.
    void catalogueWithoutRecordKept() {
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QVERIFY(writeFixtureFile(data + QStringLiteral("/Грузия/Tbilisi.m3u"), "old\n"));
        // A file of the program's own beside the country folders; it has to survive and isn't
        // taken for a country.
        QVERIFY(writeFixtureFile(data + QStringLiteral("/setings.ini"),
                                 "[FORM1]\nlistbox1ItemIndex=0\n"));
        const MakeReport report = makeCatalogue(options(data));
        QVERIFY2(report.ok, qPrintable(report.error));
        // With no record, make can't know who wrote the playlist, so it counts as the user's. The
        // other eight of the nine places are written.
        QCOMPARE(report.keptUsers, 1);
        QCOMPARE(report.written, 8);
        QCOMPARE(contentOf(data + QStringLiteral("/Грузия/Tbilisi.m3u")), QByteArray("old\n"));
        QCOMPARE(contentOf(data + QStringLiteral("/setings.ini")),
                 QByteArray("[FORM1]\nlistbox1ItemIndex=0\n"));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/Испания/Twin.m3u")));
    }

    // Removed with the command, a place stays removed, also when the record had been lost: the
    // playlist's coordinates and the database's code of its country mark it.
    void removedPlaceStaysRemoved() {
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QVERIFY(makeCatalogue(options(data)).ok);
        QString error;
        // The database and the translation are passed along because a removal without a record has
        // to find out from them which place the playlist stands for.
        const auto remove = [&](const char* country, const char* locality) {
            return removePlace(local(data), country, locality, error, local(locations_),
                               local(translations_));
        };
        QVERIFY2(remove("Грузия", "Tbilisi"), qPrintable(error));
        // Loses the mark of Tbilisi on purpose. The removals that follow start without a record
        // and have to leave marks that the next run understands.
        QVERIFY(QFile::remove(data + QStringLiteral("/.catalogue-made")));
        QVERIFY2(remove("Испания", "Twin"), qPrintable(error));
        QVERIFY2(remove("Испания", "Bray"), qPrintable(error));  // Wicklow shares its coordinates
        // Shares its coordinates with Twin in Spain; the country's code keeps the two marks apart.
        QVERIFY2(remove("Грузия", "Twin Town"), qPrintable(error));
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Грузия")));  // left empty, gone

        // Forced, so that all the places are considered again and only the marks can keep the
        // removed ones away.
        const MakeReport report = makeCatalogue(options(data, true));
        QVERIFY2(report.ok, qPrintable(report.error));
        QCOMPARE(report.written, 1);  // Tbilisi, whose mark went with the record
        // "Wicklow" is still there although "Bray", at the same coordinates, was removed. "twin 2"
        // keeps its number although "Twin" is gone.
        QCOMPARE(
            entriesBelow(data),
            (QStringList{".catalogue-made", "Грузия", "Грузия/Tbilisi.m3u", "Испания",
                         "Испания/St Cruz-Norte.m3u", "Испания/Wicklow.m3u", "Испания/twin 2.m3u",
                         "Испания/Уэльва (Андалусия).m3u", "Испания/Уэльва (Кастилия).m3u"}));

        QVERIFY(!remove("Испания", "Нет такого"));
        QCOMPARE(error, QStringLiteral("В стране «Испания» нет населённого пункта «Нет такого»."));
        // As a country ".." would lead out of the catalogue, and "Испания/.." in the next check
        // leads back to its top folder; both are refused as names.
        QVERIFY(!remove("..", "Испания"));
        QVERIFY(!remove("Испания/..", "x"));
    }

    // A record that is there but can't be read stops make before it writes anything: the places
    // it names, a removed one among them, would come back. Nothing blocks, nothing is read
    // without bound.
    void damagedRecordStopsMake_data() {
        // The word only selects a branch of the test below; the rows "null" and "zero" also give
        // the name of the device to link to.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not readable") << "mode 000"
                                      << "нет прав доступа";
        QTest::newRow("a folder") << "folder"
                                  << "это папка, а не файл";
        QTest::newRow("a link to nowhere") << "dangling"
                                           << "это ссылка на файл, которого нет";
        QTest::newRow("a link to /dev/null") << "null"
                                             << "это не обычный файл";
        QTest::newRow("a link to /dev/zero") << "zero"
                                             << "это не обычный файл";
        QTest::newRow("a FIFO") << "fifo"
                                << "это не обычный файл";
        QTest::newRow("larger than 32 MiB") << "huge"
                                            << "файл слишком большой";
        QTest::newRow("a line longer than 4 KiB") << "long line"
                                                  << "в нём строка длиннее 4096 байт";
    }

    void damagedRecordStopsMake() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        // Permission bits don't stop root, who could read the file regardless. In that case the
        // test starts itself again as an ordinary user.
        if (damage == QStringLiteral("mode 000") && !permissionsApply()) {
            // Function and row joined by a colon is how a Qt Test program is told to run a single
            // data row; without the row the child would repeat them all.
            const QString row = QStringLiteral("damagedRecordStopsMake:") +
                                QString::fromUtf8(QTest::currentDataTag());
            QCOMPARE(runAsUnprivileged(row), 0);
            return;
        }
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QVERIFY(makeCatalogue(options(data)).ok);
        QString error;
        // Puts a removed place into the record, the one thing that couldn't be recovered from the
        // playlists if the record were ignored.
        QVERIFY2(removePlace(local(data), "Испания", "Twin", error, local(locations_),
                             local(translations_)),
                 qPrintable(error));
        const QString record = data + QStringLiteral("/.catalogue-made");
        // Kept before the file is deleted, so that the rows with a regular file can write a valid
        // record back and the damage is the only thing wrong with it.
        const QByteArray recorded = contentOf(record);
        QVERIFY(QFile::remove(record));
        const std::string path = local(record);
        if (damage == QStringLiteral("mode 000")) {
            QVERIFY(writeFixtureFile(record, recorded));
            QVERIFY(QFile::setPermissions(record, QFileDevice::Permissions()));
        } else if (damage == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(record));
        } else if (damage == QStringLiteral("dangling")) {
            // The link exists but its target doesn't. Opening it fails just as for a missing file,
            // and yet it mustn't be taken for a catalogue without a record.
            QVERIFY(QFile::link(work.filePath(QStringLiteral("gone")), record));
        } else if (damage == QStringLiteral("null") || damage == QStringLiteral("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/") + damage, record));
        } else if (damage == QStringLiteral("fifo")) {
            // Opening a FIFO for reading normally waits for a writer, and here none ever comes; a
            // plain open would hang the test.
            QCOMPARE(mkfifo(path.c_str(), 0644), 0);
        } else if (damage == QStringLiteral("huge")) {
            QVERIFY(writeFixtureFile(record, recorded));
            // One MiB past the limit. Extending the file this way takes no real disk space, so the
            // row stays cheap.
            QCOMPARE(truncate(path.c_str(), off_t{33} * 1024 * 1024), 0);  // a sparse tail
        } else {
            // The long line follows a valid record, so the lines before it read well and the total
            // size stays far below the limit for files.
            QVERIFY(writeFixtureFile(record, recorded + QByteArray(5000, 'x') + '\n'));
        }
        const QStringList before = entriesBelow(data);

        // Forced, so the refusal has to come from the record itself and not from an early end as
        // up to date.
        const MakeReport report = makeCatalogue(options(data, true));
        QVERIFY(!report.ok);
        QVERIFY2(report.error.contains(record) && report.error.contains(reason) &&
                     report.error.contains(QStringLiteral("Каталог не изменён")),
                 qPrintable(report.error));
        QCOMPARE(report.written, 0);
        QCOMPARE(entriesBelow(data), before);
        // Adding or removing a place by hand would lose the record's places just as well.
        QVERIFY(!removePlace(local(data), "Испания", "Bray", error, local(locations_),
                             local(translations_)));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // Adding goes through another function than removing, and it has to refuse for the same
        // reason.
        const catalogue::AddReport added =
            catalogue::addPlace(local(data), "Испания", "ES", "Новый", {}, 1, 2);
        QVERIFY(!added.ok);
        QVERIFY2(added.error.contains(reason), qPrintable(added.error));
        QCOMPARE(entriesBelow(data), before);
    }

    // A playlist or a country folder that another program makes while make writes the same
    // name: theirs is kept, counted as the user's, and the place recorded.
    void nameTakenMeanwhileKept_data() {
        QTest::addColumn<bool>("newCountry");
        QTest::newRow("into a country folder that is there") << false;
        QTest::newRow("a new country folder") << true;
    }

    void nameTakenMeanwhileKept() {
        QFETCH(bool, newCountry);
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        const QString country = data + QStringLiteral("/Испания");
        if (!newCountry) {
            QVERIFY(QDir().mkpath(country));
        }
        const QString theirs = country + QStringLiteral("/Twin.m3u");
        MakeOptions made = options(data);
        int raced = 0;
        // make calls this with a path that it has just found free, so whatever is created here
        // appears between its check and its own write. That gives the race a fixed moment without
        // threads or waiting.
        made.foundFree = [&](const std::string& path) {
            // For a new country the folder itself is the name to take; otherwise it is the
            // playlist within the existing folder.
            if (path == local(newCountry ? country : theirs)) {
                ++raced;
                QVERIFY(QDir().mkpath(country));
                QVERIFY(writeFixtureFile(theirs, "theirs\n"));
            }
        };
        const MakeReport report = makeCatalogue(made);
        QVERIFY2(report.ok, qPrintable(report.error));
        // Makes sure that the hook met the expected path exactly once. If it never did, there
        // would have been no race and the other checks would say nothing about one.
        QCOMPARE(raced, 1);
        QCOMPARE(contentOf(theirs), QByteArray("theirs\n"));
        // One place counts as the user's and the remaining eight are written. In the case of the
        // new folder that means the other Spanish playlists still go into the folder made by
        // someone else.
        QCOMPARE(report.keptUsers, 1);
        QCOMPARE(report.written, 8);
        // The place is recorded even though the file is theirs, so a later run treats it as known.
        // The tab ties the match to the start of the path field.
        QVERIFY(
            contentOf(data + QStringLiteral("/.catalogue-made")).contains("\tИспания/Twin.m3u"));
        // New entries are prepared under names with ".new-"; the one that lost the race has to be
        // cleared away as well.
        QVERIFY(entriesBelow(data).filter(QStringLiteral(".new-")).isEmpty());
    }

    // brisolt-catalogue's own commands reach no folder outside the catalogue.
    void commandsStayInTheCatalogue_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("list ..") << QStringList{"list", ".."} << "В каталоге нет страны «..».";
        QTest::newRow("list .") << QStringList{"list", "."} << "В каталоге нет страны «.».";
        QTest::newRow("list a path")
            << QStringList{"list", "Испания/../.."} << "В каталоге нет страны «Испания/../..».";
        // Seen from the catalogue, "data" inside ".." is the catalogue's own folder, so following
        // the path would be aimed at everything in it.
        QTest::newRow("remove ..") << QStringList{"remove", "..", "data"}
                                   << "Название не может быть пустым или содержать «/».";
    }

    void commandsStayInTheCatalogue() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QVERIFY(makeCatalogue(options(data)).ok);
        // Lies beside the catalogue, in the folder that ".." means, so a listing that escaped
        // would have a playlist to show.
        QVERIFY(writeFixtureFile(work.filePath(QStringLiteral("outside.m3u")), "x\n"));
        QProcess command;
        command.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt-catalogue"),
                      QStringList{QStringLiteral("--catalogue"), data} + arguments);
        QVERIFY(command.waitForFinished(20000));
        QCOMPARE(command.exitCode(), 1);
        // Nothing may appear on standard output: the refusal goes to the error stream only, and no
        // part of a foreign listing slips out.
        QCOMPARE(command.readAllStandardOutput(), QByteArray());
        QCOMPARE(QString::fromUtf8(command.readAllStandardError()).trimmed(), said);
        QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("outside.m3u"))));
    }

    // Space for the first few playlists only, then a little more at each try: every playlist
    // that is there is whole, no temporary file or folder stays, and at the end all are there.
    void fullDiskLeavesNoHalfPlaylist_data() {
        QTest::addColumn<bool>("countryFolderFirst");
        QTest::newRow("new country folders") << false;
        QTest::newRow("playlists into existing folders") << true;
    }

    void fullDiskLeavesNoHalfPlaylist() {
        QFETCH(bool, countryFolderFirst);
        QTemporaryDir work;
        const std::string folder = local(work.path());
        // Memory shared between the two processes. The child writes its message there, because its
        // ordinary memory isn't the parent's and an exit code can carry only a small number.
        auto* failure = static_cast<char*>(
            mmap(nullptr, 512, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        QVERIFY(failure != MAP_FAILED);
        // An empty text, in case the child ends without writing a message.
        failure[0] = '\0';
        const MakeOptions made = options(work.filePath(QStringLiteral("data")));
        const int result = exitCodeInChild([&]() -> int {
            // Mounted inside the child over the test's folder, so filling it touches no real disk.
            // 64 KiB is little enough to run out of within a few playlists.
            if (!mountPrivateTmpfs(folder, "64k")) {
                return kNoSetUp;
            }
            const QString data = work.filePath(QStringLiteral("data"));
            // The folders are made before the space is taken, as they might not fit afterwards.
            if (countryFolderFirst && !(QDir().mkpath(data + QStringLiteral("/Испания")) &&
                                        QDir().mkpath(data + QStringLiteral("/Грузия")))) {
                return 2;
            }
            FileSystemFiller filler(folder);
            bool failedOnce = false;
            for (int step = 0; step < 16; ++step) {
                const MakeReport report = makeCatalogue(made);
                failedOnce = failedOnce || !report.ok;
                // Running out of space is the one failure allowed here; any other ends the test
                // with its text.
                if (!report.ok && !report.error.contains(QStringLiteral("нет места"))) {
                    std::snprintf(failure, 512, "step %d: %s", step, qPrintable(report.error));
                    return 1;
                }
                // Checked after every step, failed or not. A playlist has to end with the last
                // bytes of its only line, so one that was cut short or left empty is noticed.
                for (const QString& entry : entriesBelow(data)) {
                    const QString path = data + QLatin1Char('/') + entry;
                    if (entry.contains(QStringLiteral(".new-")) ||
                        (entry.endsWith(QStringLiteral(".m3u")) &&
                         !contentOf(path).endsWith("/0.mp3\n"))) {
                        std::snprintf(failure, 512, "step %d: %s: %s", step, qPrintable(entry),
                                      contentOf(path).constData());
                        return 1;
                    }
                }
                // A run that succeeds isn't the end yet. The loop goes once more and stops when
                // make finds nothing left to do, which also checks the record written on the
                // nearly full disk.
                if (report.ok && report.upToDate) {
                    break;
                }
                // 4096 bytes at a time, at most 16 times, comes to the whole 64 KiB. The small
                // steps make the space run out at different points of the work.
                if (!filler.giveBack(4096)) {
                    return 3;
                }
            }
            // Having failed at least once is required, since otherwise the disk was never full and
            // nothing was tested. Nine is the number of places in the database.
            if (!failedOnce || entriesBelow(data).filter(QStringLiteral(".m3u")).size() != 9) {
                std::snprintf(failure, 512, "disk never full, or not all written at the end: %s",
                              qPrintable(entriesBelow(data).join(QLatin1Char(' '))));
                return 1;
            }
            return 0;
        });
        // Copied before the mapping is released, as the message is used below.
        const QString seen = QString::fromUtf8(failure);
        munmap(failure, 512);
        if (result == kNoSetUp) {
            QSKIP("no private mount of a small file system here (needs root)");
        }
        QVERIFY2(result == 0, qPrintable(QStringLiteral("exit %1: %2").arg(result).arg(seen)));
    }

    // The system's own database, as the package's first start uses it.
    void systemDatabase() {
        if (!QFileInfo::exists(QString::fromUtf8(kLocationsFile))) {
            QSKIP("libgweather-4-common is not installed");
        }
        QTemporaryDir work;
        // Only the catalogue is set. The database and the translations keep their defaults, which
        // is what this test is about.
        MakeOptions made;
        made.catalogue = local(work.filePath(QStringLiteral("data")));
        const MakeReport report = makeCatalogue(made);
        QVERIFY2(report.ok, qPrintable(report.error));
        qInfo("countries %d, places %d, Russian names %d, written %d", report.countries,
              report.places, report.translated, report.written);
        // Lower bounds and not exact numbers, because the installed database differs from system
        // to system.
        QVERIFY(report.countries > 200);
        QVERIFY(report.translated > 3500);
        const std::vector<std::string> countries = catalogue::ListCountries(made.catalogue);
        // Every country that was counted has its folder, and the record isn't listed as one.
        QCOMPARE(static_cast<int>(countries.size()), report.countries);
        QVERIFY(std::find(countries.begin(), countries.end(), "Россия") != countries.end());
        const auto russia = catalogue::ListLocalities("Россия", made.catalogue);
        QVERIFY(russia.size() > 50);
        QVERIFY(std::find(russia.begin(), russia.end(), "Москва") != russia.end());
        // Names the database translates wrongly, as the catalogue has them.
        QVERIFY(std::find(russia.begin(), russia.end(), "Энгельс") != russia.end());
        const auto algeria = catalogue::ListLocalities("Алжир", made.catalogue);
        QVERIFY(std::find(algeria.begin(), algeria.end(), "Бешар") != algeria.end());
        for (const char* country : {"Антигуа и Барбуда", "Британские Виргинские острова"}) {
            QVERIFY2(std::find(countries.begin(), countries.end(), country) != countries.end(),
                     country);
        }
        // Every playlist lists under its own whole name, once per country, letter case ignored.
        std::size_t listed = 0;
        for (const std::string& country : countries) {
            // A new set for each country: the same name may occur in two countries, but within one
            // it would be ambiguous.
            QSet<QString> seen;
            for (const std::string& locality : catalogue::ListLocalities(country, made.catalogue)) {
                const QString name = QString::fromStdString(locality);
                QVERIFY2(!seen.contains(name.toCaseFolded()), qPrintable(name));
                // Cyrillic type-ahead finds every name: none is in Latin letters, not one of them.
                QVERIFY2(!name.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                         qPrintable(name));
                seen.insert(name.toCaseFolded());
                // The list gives names without their ending, so it is added again to open the
                // playlist. An address that comes back means that the name leads to its file
                // unchanged.
                QVERIFY(!catalogue::ReadForecastAddress(country, locality + ".m3u", made.catalogue)
                             .empty());
                ++listed;
            }
        }
        // Adds up the localities of all the countries: as many are listed as were written, so no
        // playlist is hidden by its name or listed twice.
        QCOMPARE(static_cast<int>(listed), report.written);
    }

    void corruptTranslations_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The source form of a translation, which is readable text and not the compiled format.
        QTest::newRow("not a .mo") << QByteArray("msgid \"x\"\nmsgstr \"y\"\n");
        // Magic, revision, 1000 messages, tables far outside the file.
        QTest::newRow("tables outside")
            << QByteArray::fromHex("de120495000000000003e800ffffff00ffffff0000000000");
        // Here the tables themselves fit into the file, and the strings they point to don't.
        // Checking the bounds of the tables alone would let this one through.
        QTest::newRow("strings outside") << QByteArray::fromHex(
            "de1204950000000001000000140000001c000000ffff0000ffff0000ff"
            "ff0000ffff0000");
    }

    void corruptTranslations() {
        QFETCH(QByteArray, content);
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("x.mo"));
        QVERIFY(writeFixtureFile(path, content));
        Translations translations;
        std::string error;
        QVERIFY(!translations.load(local(path), error));
        QVERIFY(!error.empty());
        // After a failed load the object still answers, giving back the English text it was asked
        // about. Making a catalogue with damaged translations relies on exactly that.
        QCOMPARE(translations.translate("", "Spain"), std::string("Spain"));
    }
};

// No widget is involved, so the tests run without a display.
QTEST_GUILESS_MAIN(CatalogueMakerTest)
#include "test_catalogue_maker.moc"
