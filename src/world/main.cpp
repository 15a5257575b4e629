// SPDX-License-Identifier: GPL-3.0-or-later
// brisolt-catalogue: makes the world catalogue, and adds, lists and removes places in it.

#include <QCollator>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>

#include "brisolt_version.h"
#include "catalogue/catalogue.h"
#include "catalogue/error_text.h"
#include "catalogue/names.h"
#include "world/catalogue_making.h"
#include "world/geocoding.h"
#include "world/place_editing.h"

namespace {

using catalogue::fromBytes;

// Runs the command line: main sets up the Russian texts and the options, checks the port, and
// passes control to make, add or list, or calls world::removePlace itself. The commands leave the
// work to the world and catalogue functions and turn their reports into Russian text through
// print, results to stdout and warnings and errors to stderr. They end with status 0 on success
// and 1 on failure, while main gives 2 for a bad port or an unknown command.
void print(FILE* stream, const QString& text) {
    // The output is UTF-8 whatever the locale says. The line end is added here, so callers pass
    // their text without one.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// The catalogue of the user's Brisolt folder, as the launcher makes it.
QString userCatalogue() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // Only an absolute path is accepted, so a variable that is unset, empty or relative leads to
    // the default below the home folder.
    if (!base.startsWith(QLatin1Char('/'))) {
        base = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/brisolt/data");
}

QStringList sorted(const std::vector<std::string>& names) {
    QStringList texts;
    for (const std::string& name : names) {
        texts.append(fromBytes(name));
    }
    // Russian collation is used because plain code order misplaces letters: Ё comes before А in
    // Unicode, so "Ёлкино" would stand ahead of "Абакан".
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(texts.begin(), texts.end(), collator);
    return texts;
}

int make(const world::MakeOptions& options) {
    QElapsedTimer timer;
    timer.start();
    const world::MakeReport report = world::makeCatalogue(options);
    // A warning does not change the exit status; the catalogue may still have been made, with
    // English names.
    if (!report.warning.isEmpty()) {
        print(stderr, report.warning);
    }
    // Handled before the summary, since in this case the database was not read and all the counts
    // are still zero.
    if (report.upToDate) {
        print(stdout, QStringLiteral("Каталог «%1» уже составлен из этой базы населённых пунктов: "
                                     "ничего не изменено.")
                          .arg(fromBytes(options.catalogue)));
        return 0;
    }
    // Tests the number of places read and not report.ok, so a run that failed halfway still tells
    // how much was written before its error is printed below. The time is shown in seconds with
    // two decimals: 1234 ms becomes 1.23.
    if (report.places > 0) {
        print(stdout,
              QStringLiteral("Каталог «%1» составлен из базы населённых пунктов libgweather (%2): "
                             "стран — %3, населённых пунктов — %4, из них с русским названием — "
                             "%5. Записано плейлистов: %6; оставлено как было: %7; уже "
                             "записанных раньше или удалённых: %8 (%9 с).")
                  .arg(fromBytes(options.catalogue), fromBytes(options.locations))
                  .arg(report.countries)
                  .arg(report.places)
                  .arg(report.translated)
                  .arg(report.written)
                  .arg(report.keptUsers)
                  .arg(report.keptRecorded)
                  .arg(static_cast<double>(timer.elapsed()) / 1000.0, 0, 'f', 2));
    }
    if (!report.ok) {
        print(stderr, report.error);
        return 1;
    }
    return 0;
}

int add(const std::string& catalogue, const std::string& base, const QString& name,
        const QString& choice, const world::MakeOptions& options) {
    const world::Geocoding found = world::findPlaces(base, name);
    // Past this check the list holds at least one place, because findPlaces reports an empty
    // result as an error.
    if (!found.error.isEmpty()) {
        print(stderr, found.error);
        return 1;
    }
    bool numberOk = true;
    // No choice means the first place. A text that is no number makes toInt clear numberOk.
    const int number = choice.isEmpty() ? 1 : choice.toInt(&numberOk);
    // The order of the tests matters: a number below 1 is refused before the cast to an unsigned
    // type, where -1 would turn into a huge value.
    if (!numberOk || number < 1 || static_cast<std::size_t>(number) > found.places.size()) {
        print(stderr, QStringLiteral("Нет варианта с номером «%1»: найдено %2.")
                          .arg(choice)
                          .arg(found.places.size()));
        return 1;
    }
    // Choices count from 1 and the vector from 0, so "3" picks places[2].
    const world::FoundPlace& place = found.places[static_cast<std::size_t>(number - 1)];
    // The parameter called catalogue does not hide the namespace here, because a name before "::"
    // is looked up only among namespaces and types.
    const catalogue::AddReport report = world::addFoundPlace(
        catalogue, place, options.port, options.locations, options.translations);
    if (!report.ok) {
        print(stderr, report.error);
        return 1;
    }
    // Built from the names in the report, which are those used in the catalogue and need not equal
    // the names the server gave.
    const QString path =
        fromBytes(catalogue + '/' + report.country + '/' + report.locality + ".m3u");
    print(stdout, report.existed
                      ? QStringLiteral("%1 уже есть в каталоге: %2").arg(place.description(), path)
                      : QStringLiteral("Добавлено: %1 — %2").arg(place.description(), path));
    // Shown only when the user gave no number and so may not know of the others. The list starts
    // at the second place and prints the numbers that the command accepts: with three found it
    // shows 2 and 3.
    if (found.places.size() > 1 && choice.isEmpty()) {
        print(stdout, QStringLiteral("Найдены и другие места с этим названием; чтобы добавить "
                                     "одно из них, укажите его номер после названия:"));
        for (std::size_t i = 1; i < found.places.size(); ++i) {
            print(stdout, QStringLiteral("  %1. %2").arg(i + 1).arg(found.places[i].description()));
        }
    }
    return 0;
}

int list(const std::string& catalogue, const QStringList& arguments) {
    // Without a country, lists the countries, each with its number of places in brackets; with
    // one, lists the places of that country.
    if (arguments.isEmpty()) {
        for (const QString& country : sorted(catalogue::ListCountries(catalogue))) {
            const auto count = catalogue::ListLocalities(country.toStdString(), catalogue).size();
            print(stdout, QStringLiteral("%1 (%2)").arg(country).arg(count));
        }
        return 0;
    }
    const std::string country = arguments.front().toStdString();
    // Only a folder of the catalogue: "..", or a path through "/", would list another.
    if (!catalogue::staysInFolder(country)) {
        print(stderr, QStringLiteral("В каталоге нет страны «%1».").arg(arguments.front()));
        return 1;
    }
    const QStringList localities = sorted(catalogue::ListLocalities(country, catalogue));
    // A country without places counts as a failure with status 1, so a script can tell it from a
    // list that was printed.
    if (localities.isEmpty()) {
        print(stderr, QStringLiteral("В каталоге нет населённых пунктов страны «%1».")
                          .arg(arguments.front()));
        return 1;
    }
    for (const QString& locality : localities) {
        print(stdout, locality);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Has to exist before the translator is installed and the command line is processed, as both
    // work on the application object.
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(brisolt::kVersion));
    // Russian texts for the command line's own words (--help's "Usage:", "Options:").
    QTranslator qtTexts;
    // If Qt's Russian texts are not installed, load returns false and the parser's own words stay
    // English. The translator lives until main ends, because installing it does not hand over
    // ownership.
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Каталог прогнозов Brisolt: страны и населённые пункты, каждый плейлист — адрес "
        "прогноза у службы brisolt-forecasts.\n\n"
        "Команды:\n"
        "  make                     составить каталог мира из базы libgweather или дополнить\n"
        "                           его новыми местами; файлы пользователя не изменяются\n"
        "  add НАЗВАНИЕ [НОМЕР]     найти место по названию (Open-Meteo) и добавить его\n"
        "  list [СТРАНА]            страны каталога или населённые пункты страны\n"
        "  remove СТРАНА ПУНКТ      удалить населённый пункт; make его не вернёт"));
    parser.addHelpOption();
    parser.addVersionOption();
    // The default given here is what value() returns when the option is absent, so the code below
    // needs no separate case for it.
    const QCommandLineOption catalogueOption(
        QStringLiteral("catalogue"),
        QStringLiteral("Папка каталога (по умолчанию %1).").arg(userCatalogue()),
        QStringLiteral("папка"), userCatalogue());
    const QCommandLineOption locationsOption(
        QStringLiteral("locations"), QStringLiteral("База населённых пунктов libgweather."),
        QStringLiteral("файл"), QString::fromUtf8(world::kLocationsFile));
    const QCommandLineOption translationsOption(
        QStringLiteral("translations"), QStringLiteral("Русские названия (файл .mo)."),
        QStringLiteral("файл"), QString::fromUtf8(world::kTranslationsFile));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Порт службы прогнозов в адресах плейлистов."),
        QStringLiteral("порт"), QString::number(brisolt::kForecastPort));
    // Has no default value on purpose of the look-up below: isSet tells whether to use the option
    // or to ask the environment and the settings file.
    const QCommandLineOption geocodingOption(
        QStringLiteral("geocoding"),
        QStringLiteral("Адрес службы поиска мест (по умолчанию — переменная окружения "
                       "BRISOLT_GEOCODING_ADDRESS, иначе setings.ini в папке каталога, раздел "
                       "[GEOCODING], ключ BaseAddress, иначе %1).")
            .arg(QString::fromUtf8(world::kGeocodingBaseAddress)),
        QStringLiteral("адрес"));
    const QCommandLineOption forceOption(
        QStringLiteral("force"),
        QStringLiteral("make: прочитать базу, даже если она уже использована."));
    parser.addOptions({catalogueOption, locationsOption, translationsOption, portOption,
                       geocodingOption, forceOption});
    parser.addPositionalArgument(QStringLiteral("команда"),
                                 QStringLiteral("make, add, list или remove."));
    // Does not return for --help, --version or an unknown option: it prints its text and ends the
    // program.
    parser.process(application);

    const QStringList arguments = parser.positionalArguments();
    world::MakeOptions options;
    options.catalogue = parser.value(catalogueOption).toStdString();
    options.locations = parser.value(locationsOption).toStdString();
    options.translations = parser.value(translationsOption).toStdString();
    options.force = parser.isSet(forceOption);
    bool portOk = false;
    // Checked for every command, also for those that write no address, so a bad port stops list
    // and remove too. Ports 1 and 65535 pass, 0 and 65536 do not.
    options.port = parser.value(portOption).toInt(&portOk);
    if (!portOk || options.port < 1 || options.port > 65535) {
        print(stderr, QStringLiteral("Неверный порт «%1».").arg(parser.value(portOption)));
        return 2;
    }
    // value(0) gives an empty text when no command was typed, which matches none below and ends in
    // the usage message.
    const QString command = arguments.value(0);
    if (command == QLatin1String("make") && arguments.size() == 1) {
        return make(options);
    }
    // The number of arguments is part of each condition, so the indexing inside the branches stays
    // in range, and a command with too many or too few words ends in the usage message. A name of
    // several words must therefore be quoted.
    if (command == QLatin1String("add") && (arguments.size() == 2 || arguments.size() == 3)) {
        // The settings file is looked for in the chosen catalogue folder, so --catalogue also
        // decides which server setting applies.
        const std::string base =
            parser.isSet(geocodingOption)
                ? parser.value(geocodingOption).toStdString()
                : world::geocodingBaseAddress(options.catalogue + "/setings.ini");
        // value(2) is empty when no number was typed, which add takes as a wish for the first
        // place.
        return add(options.catalogue, base, arguments[1], arguments.value(2), options);
    }
    if (command == QLatin1String("list") && arguments.size() <= 2) {
        // Drops the command word, leaving an empty list or just the country.
        return list(options.catalogue, arguments.mid(1));
    }
    if (command == QLatin1String("remove") && arguments.size() == 3) {
        QString error;
        // The database and translations paths go along so that the options given on the command
        // line hold for removal too.
        if (!world::removePlace(options.catalogue, arguments[1].toStdString(),
                                arguments[2].toStdString(), error, options.locations,
                                options.translations)) {
            print(stderr, error);
            return 1;
        }
        print(stdout, QStringLiteral("Удалено: %1/%2. Команда make его не вернёт.")
                          .arg(arguments[1], arguments[2]));
        return 0;
    }
    print(stderr, QStringLiteral("Неверная команда. Справка: brisolt-catalogue --help"));
    return 2;
}
