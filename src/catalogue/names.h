// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The names of the folders and playlists that the catalogue's makers write.
namespace catalogue {

// The name made fit for a catalogue folder or playlist: every "." left out (it would cut a
// locality's name and makes a country's folder no country), "/" and "\" become "-", control
// characters other than blanks go, runs of blanks become one, blanks at either end go, and the name
// is cut to kMaxNameCharacters characters so that "data/<country>/<locality>.m3u" stays within the
// catalogue's 259. Empty when nothing is left.
inline constexpr int kMaxNameCharacters = 120;
QString validName(const QString& name);

// "name N", the name cut first where both would exceed kMaxNameCharacters.
QString numberedName(const QString& name, int number);

}  // namespace catalogue
