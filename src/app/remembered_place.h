// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class SortedListBox;
class SortedNames;

// The place selected when the window was last closed, as the settings file keeps it: the two
// lists' positions ([FORM1], which other programs read too) and the names at them ([PLACE]), so
// that a catalogue changed since chooses the same place. A file from before the names keeps
// working by its positions.
struct RememberedPlace {
    int countryRow = -1;
    int localityRow = -1;
    std::string country;  // the names' file-system bytes; empty when not stored
    std::string locality;

    // Read from the settings file; a position that is missing or doesn't convert is the default.
    static RememberedPlace read(int countryDefault, int localityDefault);
    // The lists' selections and their names, written in one replacement of the file; throws
    // "Unable to write to data/setings.ini" when it can't be written.
    static void write(const SortedListBox& countries, const SortedListBox& localities);

    // The row to select: the stored name's, while the list holds it, else the stored position.
    int countryRowIn(const SortedNames& countries) const;
    // The same for the localities of chosenCountry; by name only where that is the stored
    // country, since in another country the same name is another place.
    int localityRowIn(const SortedNames& localities, const std::string& chosenCountry) const;
};
