// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/world.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>

#include <unistd.h>

#include "catalogue/error_text.h"
#include "catalogue/names.h"
#include "settings/regular_file.h"
#include "world/log.h"
#include "world/name_corrections.h"

namespace world {
namespace {

// One <country>, <state> or <city> while it is read.
struct Entry {
    QString element;
    std::string name;
    bool translated = false;  // the name was found in the translations
    bool hasCoordinates = false;
    double latitude = 0;
    double longitude = 0;
};

// found tells only whether the .mo file has the name. A name it lacks can still be changed by
// correctedName(), and found stays false.
std::string translated(const Translations& translations, const QString& context,
                       const QString& name, bool* found = nullptr) {
    // Trimmed first, since both the .mo lookup and the corrections need an exact match.
    const std::string message = name.trimmed().toStdString();
    const std::string key = context.toStdString();
    if (found != nullptr) {
        *found = translations.has(key, message);
    }
    return correctedName(message, translations.translate(key, message));
}

std::string valid(const std::string& name) {
    return catalogue::validName(QString::fromStdString(name)).toStdString();
}

bool parseCoordinates(const QString& text, double& latitude, double& longitude) {
    // simplified() folds line breaks and runs of spaces into single spaces, so the text may be
    // wrapped or indented; more or fewer than two parts are refused.
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() != 2) {
        return false;
    }
    bool latitudeOk = false;
    bool longitudeOk = false;
    latitude = parts[0].toDouble(&latitudeOk);
    longitude = parts[1].toDouble(&longitudeOk);
    return latitudeOk && longitudeOk && std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

QString fileError(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось прочитать базу населённых пунктов «%1»: %2").arg(path, why);
}

// Reads the database, calling onCity for each city (its country, its state or nothing) and
// onCountry for each country as it ends.
template <typename OnCity, typename OnCountry>
bool readLocations(const std::string& locationsPath, const Translations& translations,
                   QString& error, OnCity onCity, OnCountry onCountry) {
    const QString path = QString::fromStdString(locationsPath);
    QFile file;
    const int fd = settings::openRegularFile(locationsPath);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The error text is taken before close(), which may change errno. Once open() succeeds,
        // AutoCloseHandle makes the QFile own the descriptor; when it fails, the descriptor is
        // still closed here.
        error = fileError(path, catalogue::errorText(errno) + QLatin1Char('.'));
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("gweather")) {
        error = fileError(path, QStringLiteral("это не база населённых пунктов libgweather."));
        return false;
    }
    // Works as a stack: a start tag pushes an entry, its end tag pops it, and the elements read in
    // between fill the top one.
    std::vector<Entry> open;  // the country, state and city being read, outermost first
    QString isoCode;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("country") || name == QLatin1String("state") ||
                name == QLatin1String("city")) {
                if (name == QLatin1String("country")) {
                    // A new country starts afresh, so one without a code doesn't inherit the code
                    // of the country before it.
                    open.clear();
                    isoCode.clear();
                }
                open.push_back({name.toString(), {}, false, false, 0, 0});
            } else if (name == QLatin1String("_name") && !open.empty() &&
                       open.back().name.empty()) {
                // Read before readElementText(), which moves the reader past this element and its
                // attributes. Only the first name with text is kept for an entry, and names
                // outside a country, state or city are passed over.
                const QString context = xml.attributes().value(QLatin1String("msgctxt")).toString();
                const QString text = xml.readElementText();
                open.back().name = translated(translations, context, text, &open.back().translated);
            } else if (name == QLatin1String("iso-code") && open.size() == 1) {
                // Taken only while a single entry is open, so a code nested in a state or city
                // doesn't replace the country's.
                isoCode = xml.readElementText().trimmed();
            } else if (name == QLatin1String("coordinates") && !open.empty() &&
                       open.back().element == QLatin1String("city")) {
                Entry& city = open.back();
                // Text that doesn't parse leaves hasCoordinates false, and readWorld() then leaves
                // the city out, whatever was written to the two numbers.
                city.hasCoordinates =
                    parseCoordinates(xml.readElementText(), city.latitude, city.longitude);
            } else if (name == QLatin1String("location")) {
                // Skipped with its children: coordinates inside a station would otherwise
                // overwrite those of the city around it.
                xml.skipCurrentElement();  // a weather station, not a place of its own
            }
        } else if (xml.isEndElement() && !open.empty() &&
                   (xml.name() == QLatin1String("country") ||
                    xml.name() == QLatin1String("state") || xml.name() == QLatin1String("city"))) {
            // A copy, since pop_back() destroys the entry and the callbacks still need it.
            const Entry ended = open.back();
            open.pop_back();
            if (xml.name() == QLatin1String("city") && !open.empty()) {
                const Entry& country = open.front();
                // The city is already popped: with country and state left the region is the
                // state's name, with the country alone it is empty.
                const std::string region = open.size() > 1 ? open.back().name : std::string();
                onCity(country.name, isoCode.toStdString(), region, ended);
            } else if (xml.name() == QLatin1String("country")) {
                onCountry(ended.name, isoCode.toStdString());
            }
        }
    }
    // atEnd() is also true after a parse error, so this tells a broken file from a finished one.
    // The callbacks have by then received what came before the error.
    if (xml.hasError()) {
        error = fileError(
            path,
            QStringLiteral("ошибка в строке %1: %2.").arg(xml.lineNumber()).arg(xml.errorString()));
        return false;
    }
    return true;
}

}  // namespace

// Works in passes: count the names, add regions to those that repeat, then number what still
// agrees. Three places "X" of one country with regions "A", "A" and none become "X (A)", "X (A) 2"
// and "X".
void makeNamesUnique(std::vector<Place>& places) {
    // Localities are case-folded, but the country is compared as it stands. The key follows the
    // current locality, so it must be computed again after a rename.
    const auto key = [](const Place& place) {
        return QString::fromStdString(place.country) + QLatin1Char('/') +
               QString::fromStdString(place.locality).toCaseFolded();
    };
    QHash<QString, int> count;
    for (const Place& place : places) {
        ++count[key(place)];
    }
    for (Place& place : places) {
        // The counts come from before any rename, so every place of a repeated name gets its
        // region, the first one included.
        if (count.value(key(place)) > 1 && !place.region.empty()) {
            place.locality = valid(place.locality + " (" + place.region + ")");
        }
    }
    // Holds the names of places not yet reached as well, so a number can't take one of them: "X",
    // "X", "X 2" becomes "X", "X 3", "X 2".
    QSet<QString> taken;
    for (const Place& place : places) {
        taken.insert(key(place));
    }
    QSet<QString> seen;
    for (Place& place : places) {
        if (!seen.contains(key(place))) {
            seen.insert(key(place));
            continue;
        }
        // Fixed before the loop, so each try numbers the original name and not the previous try.
        const QString base = QString::fromStdString(place.locality);
        for (int number = 2;; ++number) {
            place.locality = catalogue::numberedName(base, number).toStdString();
            if (!taken.contains(key(place))) {
                break;
            }
        }
        // Recorded at once, so the next duplicate moves on to a later number.
        taken.insert(key(place));
        seen.insert(key(place));
    }
}

bool readWorld(const std::string& locationsPath, const Translations& translations, World& world,
               QString& error) {
    world = {};
    // Collects the places of the country being read; they reach world.places only when its end tag
    // arrives.
    std::vector<Place> countryPlaces;
    const bool read = readLocations(
        locationsPath, translations, error,
        [&](const std::string& country, const std::string& isoCode, const std::string& region,
            const Entry& city) {
            if (!city.hasCoordinates) {
                ++world.withoutCoordinates;
                qCInfo(lcWorld) << "no coordinates:" << city.name.c_str();
                return;
            }
            Place place{valid(country), isoCode, valid(city.name), valid(region), city.latitude,
                        city.longitude, {}};
            // Checked after valid(), which can leave nothing of a name; a folder or playlist can't
            // do without one.
            if (place.country.empty() || place.locality.empty()) {
                qCInfo(lcWorld) << "no name left:" << country.c_str() << city.name.c_str();
                return;
            }
            // Counted only after the checks above, so the total covers kept places alone.
            if (city.translated) {
                ++world.translatedNames;
            }
            countryPlaces.push_back(std::move(place));
        },
        [&](const std::string&, const std::string&) {
            // A country whose cities were all left out isn't counted.
            if (countryPlaces.empty()) {
                return;
            }
            ++world.countries;
            for (Place& place : countryPlaces) {
                world.places.push_back(std::move(place));
            }
            // The moved-from places must go before the next country's cities are added.
            countryPlaces.clear();
        });
    // Over the whole world, not one country element at a time: two elements may give the same
    // country folder, and their localities must not share a playlist.
    makeNamesUnique(world.places);
    // Only a successful read gets this message; a failed one keeps the reason that readLocations()
    // gave.
    if (read && world.places.empty()) {
        error = fileError(QString::fromStdString(locationsPath),
                          QStringLiteral("в ней нет ни одного населённого пункта."));
        return false;
    }
    return read;
}

bool readCountryNames(const std::string& locationsPath, const Translations& translations,
                      std::vector<std::pair<std::string, std::string>>& isoAndName,
                      QString& error) {
    isoAndName.clear();
    return readLocations(
        locationsPath, translations, error,
        [](const std::string&, const std::string&, const std::string&, const Entry&) {},
        [&](const std::string& country, const std::string& isoCode) {
            // The same valid() that readWorld() applies to countries, so the names agree with its
            // folders.
            const std::string name = valid(country);
            if (!name.empty() && !isoCode.empty()) {
                isoAndName.emplace_back(isoCode, name);
            }
        });
}

}  // namespace world
