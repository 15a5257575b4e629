// SPDX-License-Identifier: GPL-3.0-or-later
// A location database of any content, read as the world catalogue reads it: read or refused with
// a reason, never a crash; every name it gives is one that the catalogue lists whole (no ".",
// no "/", no blanks at its ends, not empty, within the length) and the localities of a country
// differ, letter case ignored, so that no playlist overwrites another.
#include <QSet>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/names.h"
#include "property_check.h"
#include "scratch_folder.h"
#include "world/translations.h"
#include "world/world.h"

using fuzz::check;

namespace {

void checkName(const std::string& bytes) {
    const QString name = QString::fromStdString(bytes);
    check(!name.isEmpty(), "a name is not empty");
    check(!name.contains(QLatin1Char('.')) && !name.contains(QLatin1Char('/')),
          "a name holds no \".\" and no \"/\"");
    check(name == name.trimmed(), "no blanks at a name's ends");
    check(catalogue::validName(name) == name, "a name is valid as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratchFolder() + "/Locations.xml";
    check(fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size)),
          "the database is written");
    const world::Translations none;
    world::World world;
    QString error;
    const bool read = world::readWorld(path, none, world, error);
    check(read != !error.isEmpty(), "a refusal says why, a reading says nothing");
    QSet<QString> seen;
    for (const world::Place& place : world.places) {
        checkName(place.country);
        checkName(place.locality);
        check(std::abs(place.latitude) <= 90 && std::abs(place.longitude) <= 180,
              "coordinates on Earth");
        const QString key = QString::fromStdString(place.country) + QLatin1Char('/') +
                            QString::fromStdString(place.locality).toCaseFolded();
        check(!seen.contains(key), "localities of a country differ");
        seen.insert(key);
    }
    return 0;
}
