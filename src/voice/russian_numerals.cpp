/*
 * Spells whole numbers in Russian words, in the nominative or genitive, and picks the noun form
 * that goes with them. cardinal splits a number into millions, thousands and the rest;
 * belowThousand spells each group with the help of smallNumber, and append puts the spaces between
 * words. nounAfter serves both the caller's nouns and the words for thousand and million inside
 * cardinal. dayOrdinalGenitive stands apart, with its own table of ordinals, and borrows only the
 * tens. Nothing is kept between calls.
 */
#include "voice/russian_numerals.h"

#include <array>

namespace voice {

namespace {

constexpr std::array<const char*, 20> kUnits = {
    "ноль",       "один",        "два",        "три",          "четыре",
    "пять",       "шесть",       "семь",       "восемь",       "девять",
    "десять",     "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
    "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
// Must stay parallel to kUnits: smallNumber uses the same index for either table.
constexpr std::array<const char*, 20> kUnitsGenitive = {
    "нуля",       "одного",      "двух",       "трёх",         "четырёх",
    "пяти",       "шести",       "семи",       "восьми",       "девяти",
    "десяти",     "одиннадцати", "двенадцати", "тринадцати",   "четырнадцати",
    "пятнадцати", "шестнадцати", "семнадцати", "восемнадцати", "девятнадцати"};
// Entries 0 and 1 are placeholders: 1...19 come from the units tables, so the index used here is
// at least 2.
constexpr std::array<const char*, 10> kTens = {
    "",          "",           "двадцать",  "тридцать",    "сорок",
    "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
constexpr std::array<const char*, 10> kTensGenitive = {"",
                                                       "",
                                                       "двадцати",
                                                       "тридцати",
                                                       "сорока",
                                                       "пятидесяти",
                                                       "шестидесяти",
                                                       "семидесяти",
                                                       "восьмидесяти",
                                                       "девяноста"};
// The empty first entry lets belowThousand look up the hundreds unconditionally; append drops it
// for numbers under 100.
constexpr std::array<const char*, 10> kHundreds = {"",          "сто",      "двести",   "триста",
                                                   "четыреста", "пятьсот",  "шестьсот", "семьсот",
                                                   "восемьсот", "девятьсот"};
constexpr std::array<const char*, 10> kHundredsGenitive = {
    "",        "ста",      "двухсот", "трёхсот",   "четырёхсот",
    "пятисот", "шестисот", "семисот", "восьмисот", "девятисот"};

constexpr std::array<const char*, 20> kOrdinalsGenitive = {"",
                                                           "первого",
                                                           "второго",
                                                           "третьего",
                                                           "четвёртого",
                                                           "пятого",
                                                           "шестого",
                                                           "седьмого",
                                                           "восьмого",
                                                           "девятого",
                                                           "десятого",
                                                           "одиннадцатого",
                                                           "двенадцатого",
                                                           "тринадцатого",
                                                           "четырнадцатого",
                                                           "пятнадцатого",
                                                           "шестнадцатого",
                                                           "семнадцатого",
                                                           "восемнадцатого",
                                                           "девятнадцатого"};

constexpr NounForms kThousand = {"тысяча", "тысячи", "тысяч"};
constexpr NounForms kMillion = {"миллион", "миллиона", "миллионов"};

// Skipping empty words keeps stray or double spaces out when a group has nothing to say.
void append(std::string& text, const std::string& word) {
    if (word.empty()) {
        return;
    }
    if (!text.empty()) {
        text += ' ';
    }
    text += word;
}

// 1...19 with the gender of one and two.
std::string smallNumber(int number, Gender gender, Case grammaticalCase) {
    const bool genitive = grammaticalCase == Case::Genitive;
    // One differs by gender in both cases. Masculine leaves the switch and takes its form from the
    // tables below.
    if (number == 1) {
        switch (gender) {
            case Gender::Feminine:
                return genitive ? "одной" : "одна";
            case Gender::Neuter:
                return genitive ? "одного" : "одно";
            case Gender::Masculine:
                break;
        }
    }
    // Two has a separate feminine only in the nominative; the genitive "двух" is common to all
    // genders.
    if (number == 2 && gender == Gender::Feminine && !genitive) {
        return "две";
    }
    return genitive ? kUnitsGenitive.at(static_cast<std::size_t>(number))
                    : kUnits.at(static_cast<std::size_t>(number));
}

// 1...999, nothing for 0.
std::string belowThousand(int number, Gender gender, Case grammaticalCase) {
    const bool genitive = grammaticalCase == Case::Genitive;
    std::string text;
    const auto hundreds = static_cast<std::size_t>(number / 100);
    append(text, genitive ? kHundredsGenitive.at(hundreds) : kHundreds.at(hundreds));
    const int rest = number % 100;
    // From 20 on, tens and units are separate words, while 1...19 are a single table entry: 342 is
    // "триста сорок два", 214 is "двести четырнадцать".
    if (rest >= 20) {
        const auto tens = static_cast<std::size_t>(rest / 10);
        append(text, genitive ? kTensGenitive.at(tens) : kTens.at(tens));
        // Without this test 40 would come out as "сорок ноль", since entry 0 of the units is a
        // real word.
        if (rest % 10 != 0) {
            append(text, smallNumber(rest % 10, gender, grammaticalCase));
        }
    } else if (rest != 0) {
        append(text, smallNumber(rest, gender, grammaticalCase));
    }
    return text;
}

}  // namespace

std::string nounAfter(long long number, const NounForms& noun, Case grammaticalCase) {
    // 11...14 take the plural although they end in 1...4, so two digits are needed: 111 has 11 and
    // gives "градусов", 121 has 21 and gives "градус". Numbers are expected to be non-negative, as
    // negative remainders match no singular.
    const long long lastTwo = number % 100;
    const long long last = number % 10;
    const bool teen = lastTwo >= 11 && lastTwo <= 14;
    if (last == 1 && !teen) {
        return grammaticalCase == Case::Genitive ? noun.genitiveSingular : noun.nominativeSingular;
    }
    // Only the nominative sets 2...4 apart: "три градуса", but in the genitive "трёх градусов",
    // which falls through to the plural.
    if (grammaticalCase == Case::Nominative && last >= 2 && last <= 4 && !teen) {
        return noun.genitiveSingular;
    }
    return noun.genitivePlural;
}

std::string cardinal(long long number, Gender gender, Case grammaticalCase) {
    // Outside the range the number is returned in digits. The upper bound also keeps the millions
    // within the three digits that belowThousand can spell.
    if (number < 0 || number >= 1'000'000'000) {
        return std::to_string(number);
    }
    // belowThousand says nothing for 0, so a whole number of zero needs its word here.
    if (number == 0) {
        return grammaticalCase == Case::Genitive ? kUnitsGenitive[0] : kUnits[0];
    }
    std::string text;
    const int millions = static_cast<int>(number / 1'000'000);
    const int thousands = static_cast<int>(number / 1000 % 1000);
    const int rest = static_cast<int>(number % 1000);
    if (millions != 0) {
        append(text, belowThousand(millions, Gender::Masculine, grammaticalCase));
        append(text, nounAfter(millions, kMillion, grammaticalCase));
    }
    // The noun for thousand is feminine whatever the caller's gender: 21,000 is "двадцать одна
    // тысяча" and 2,000 "две тысячи".
    if (thousands != 0) {
        append(text, belowThousand(thousands, Gender::Feminine, grammaticalCase));
        append(text, nounAfter(thousands, kThousand, grammaticalCase));
    }
    // The caller's gender matters only in this last group. A rest of 0 adds nothing, so 5,000 ends
    // with "тысяч".
    append(text, belowThousand(rest, gender, grammaticalCase));
    return text;
}

// NounForms holds no gender, so the caller must pass the one that suits the noun: minutes need
// Feminine to give "одна минута".
std::string counted(long long number, const NounForms& noun, Gender gender, Case grammaticalCase) {
    return cardinal(number, gender, grammaticalCase) + ' ' +
           nounAfter(number, noun, grammaticalCase);
}

std::string dayOrdinalGenitive(int day) {
    if (day < 1 || day > 31) {
        return {};
    }
    if (day < 20) {
        return kOrdinalsGenitive.at(static_cast<std::size_t>(day));
    }
    if (day % 10 == 0) {
        return day == 20 ? "двадцатого" : "тридцатого";
    }
    // Only the last word is an ordinal; the tens stay a nominative cardinal, so 21 gives
    // "двадцать" and "первого". Round tens were handled above, as entry 0 of the ordinals is
    // empty.
    return std::string(kTens.at(static_cast<std::size_t>(day / 10))) + ' ' +
           kOrdinalsGenitive.at(static_cast<std::size_t>(day % 10));
}

}  // namespace voice
