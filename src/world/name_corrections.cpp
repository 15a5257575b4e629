// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/name_corrections.h"

#include <string_view>

namespace world {
namespace {

// Replaces known wrong Russian place names through a fixed table that ties an English name and one
// particular translation to a replacement. correctedName() goes through the table from the top and
// takes the first row where both the English name and the translation match exactly; a pair
// without a row passes through unchanged. The table is constexpr and views string literals, so
// lookups share no mutable state and need no set-up call.
struct Correction {
    // Compared byte for byte, so accents, apostrophes and letter case count: "Brasília" matches
    // its row, "Brasilia" would not.
    std::string_view english;
    // Must be the raw text, not a folder name: translated() in world.cpp corrects a name before
    // valid() fits it for a folder.
    std::string_view wrong;  // the database's translation
    std::string_view right;
};

// Found by reading the Russian names of the countries and of the capitals, and every name with
// Latin letters (libgweather 4.2's Locations.xml and its ru translation).
constexpr Correction kCorrections[] = {
    // Countries and territories.
    {"Antigua and Barbuda", "Антигуа и Барбуды", "Антигуа и Барбуда"},
    {"British Virgin Islands", "Британские Вирджинские о-ва", "Британские Виргинские острова"},
    {"Burkina Faso", "Буркина Фасо", "Буркина-Фасо"},
    {"Cape Verde", "Капо-Верде", "Кабо-Верде"},
    {"Central African Republic", "Центрально-африканская Республика",
     "Центральноафриканская Республика"},
    {"Congo, Democratic Republic of the", "Демократическая республика Конго",
     "Демократическая Республика Конго"},
    {"Côte d'Ivoire", "Кот'д'Ивуар", "Кот-д’Ивуар"},
    {"Czech Republic", "Чешская республика", "Чешская Республика"},
    {"Dominican Republic", "Доминиканская республика", "Доминиканская Республика"},
    {"Kyrgyzstan", "Киргизстан", "Киргизия"},
    {"Mayotte", "Майотте", "Майотта"},
    {"Netherlands Antilles", "Нидерландские Антилы", "Нидерландские Антильские острова"},
    {"Norfolk Island", "Норфолкские острова", "Остров Норфолк"},
    {"Saint Lucia", "Сент-Люсиа", "Сент-Люсия"},
    {"South Georgia and the South Sandwich Islands", "Южная Джорджия и Сандвичевы острова",
     "Южная Георгия и Южные Сандвичевы острова"},
    {"Svalbard and Jan Mayen", "Свальбард и Ян-Майен", "Шпицберген и Ян-Майен"},
    {"Tokelau", "Такелау", "Токелау"},
    {"Wallis and Futuna", "Валлис и Фотуна", "Уоллис и Футуна"},
    {"Åland Islands", "Острова Аланд", "Аландские острова"},
    // Capitals.
    {"Ashgabat", "Ашхабат", "Ашхабад"},
    {"Belize City", "Центр Белиз", "Белиз"},
    {"Brasília", "Бразилия", "Бразилиа"},
    {"Flying Fish Cove", "Флаинг-Фиш-Коув", "Флайинг-Фиш-Коув"},
    {"Fort-de-France", "Форт-Де-Франс", "Фор-де-Франс"},
    {"Gaborone", "Габорон", "Габороне"},
    {"Longyearbyen", "Лонгиарбуен", "Лонгйир"},
    {"Majuro", "Маюро", "Маджуро"},
    {"Mamoudzou", "Мамодзу", "Мамудзу"},
    {"Mariehamn", "Маарианхамина", "Мариехамн"},
    {"Mbabane", "Мбабан", "Мбабане"},
    {"Mexico City", "Мехико Сити", "Мехико"},
    {"Muscat", "Мускат", "Маскат"},
    {"Nassau", "Нассо", "Нассау"},
    {"Niamey", "Ниамей-Аэро", "Ниамей"},
    {"Oranjestad", "Оранжстад", "Ораньестад"},
    {"Papeete", "Папит", "Папеэте"},
    {"Quito", "Куито", "Кито"},
    {"Road Town", "Роад-Таун", "Род-Таун"},
    {"Saint George's", "Сент-Жорж", "Сент-Джорджес"},
    {"Saint Peter Port", "Сент-Петер-Порт", "Сент-Питер-Порт"},
    {"Saint-Denis", "Сент-Луис", "Сен-Дени"},
    {"Saint-Pierre", "Сент-Пьер", "Сен-Пьер"},
    {"Skopje", "Скопья", "Скопье"},
    {"Tórshavn", "Торшавн", "Торсхавн"},
    // Other cities.
    {"Bechar", "Бичар", "Бешар"},
    {"Charlottetown", "Чарлотттаун", "Шарлоттаун"},
    {"Engel's", "Энгель", "Энгельс"},
    {"Tikal", "Tikal", "Тикаль"},  // left in Latin letters
    // A Latin letter among the Cyrillic ones.
    {"Jönköping", "JЙёнчёпинг", "Йёнчёпинг"},
    {"Marietta", "Mариетта", "Мариетта"},
    {"Mecca", "Mекка", "Мекка"},
    {"Mérida", "Mерида", "Мерида"},
};

}  // namespace

// Both arguments are needed because a wrong translation may be right elsewhere: "Бразилия" becomes
// "Бразилиа" for "Brasília", but stays as it is under another English name, such as the country's.
std::string correctedName(const std::string& english, const std::string& translated) {
    for (const Correction& correction : kCorrections) {
        // Translations::translate() hands back the message itself when it finds nothing, so an
        // untranslated name arrives here with both arguments equal. The "Tikal" row relies on
        // that: its wrong text is the English name.
        if (correction.english == english && correction.wrong == translated) {
            // A string_view doesn't turn into a std::string implicitly, hence the explicit copy.
            return std::string(correction.right);
        }
    }
    return translated;
}

}  // namespace world
