// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace world {

// The Russian name of a database entry, where the database's own translation is wrong: a
// misspelling («Энгель» for Engel's), another place's name («Сент-Луис» for Saint-Denis), a Latin
// letter among Cyrillic ones («Mекка», which no Cyrillic type-ahead finds). english is the
// database's name, translated its translation; the correction applies only while the translation
// is the wrong one it corrects, so a newer database that fixed it is left alone. Anything else
// comes back as translated.
std::string correctedName(const std::string& english, const std::string& translated);

}  // namespace world
