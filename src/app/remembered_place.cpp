// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/remembered_place.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/log.h"
#include "app/settings_file.h"
#include "settings/ini_file.h"
#include "settings/profile_text.h"
#include "widgets/sorted_list_box.h"

namespace {

// The default does two jobs: written as text it stands in for a missing key, and as a number it
// replaces text that doesn't convert. With a default of 3, both a missing key and a value of "abc"
// give 3.
int readPosition(const char* key, int current) {
    const std::string text =
        settings::readProfileString(kSettingsFile, kSelectionSection, key, std::to_string(current));
    return settings::profileTextToInt(text, current);
}

std::string readName(const char* key) {
    return settings::decodeProfileText(
        settings::readProfileString(kSettingsFile, kPlaceSection, key, {}));
}

// Nothing selected is stored as nothing.
std::string storedName(const SortedListBox& list) {
    const int row = list.itemIndex();
    // The row is checked first because itemIndex() is -1 with nothing selected; the position is
    // then stored as -1 beside the empty name.
    return row < 0 ? std::string() : settings::encodeProfileText(list.name(row));
}

// The row of name, when it is stored and listed; else the stored position.
int rowOf(const SortedNames& names, const std::string& name, int position) {
    // The list's size stands for "no such row", so an empty name takes the same way out as one not
    // found, without a search.
    const std::size_t found = name.empty() ? names.size() : names.find(name);
    // The position is returned without a check against the list, so it can be -1 or lie past the
    // end of a list that has become shorter.
    return found < names.size() ? static_cast<int>(found) : position;
}

}  // namespace

RememberedPlace RememberedPlace::read(int countryDefault, int localityDefault) {
    // The values are matched to the struct's fields by order alone; two rows or two names swapped
    // here would still compile.
    return {readPosition(kCountryKey, countryDefault), readPosition(kLocalityKey, localityDefault),
            readName(kCountryNameKey), readName(kLocalityNameKey)};
}

void RememberedPlace::write(const SortedListBox& countries, const SortedListBox& localities) {
    // One replacement of the file: a country is never stored with another's locality.
    if (!settings::writeProfileSections(kSettingsFile,
                                        {{kSelectionSection,
                                          {{kCountryKey, std::to_string(countries.itemIndex())},
                                           {kLocalityKey, std::to_string(localities.itemIndex())}}},
                                         {kPlaceSection,
                                          {{kCountryNameKey, storedName(countries)},
                                           {kLocalityNameKey, storedName(localities)}}}})) {
        qCInfo(lcSettings) << "not written:" << kSettingsFile << std::strerror(errno);
        // The exception names only the file; the system's reason goes to the log line above.
        throw std::runtime_error(std::string("Unable to write to ") + kSettingsFile);
    }
}

int RememberedPlace::countryRowIn(const SortedNames& countries) const {
    return rowOf(countries, country, countryRow);
}

int RememberedPlace::localityRowIn(const SortedNames& localities,
                                   const std::string& chosenCountry) const {
    // An empty stored country must not count as a match, even with an empty chosenCountry. When
    // the countries differ, the stored position is still returned, not -1.
    return !country.empty() && chosenCountry == country ? rowOf(localities, locality, localityRow)
                                                        : localityRow;
}
