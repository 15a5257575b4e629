#pragma once

#include <string>

// Russian numbers in words, in the forms that the forecast's phrases need: espeak-ng reads digits,
// but not in the case that a preposition asks for.
namespace voice {

enum class Gender { Masculine, Feminine, Neuter };
enum class Case { Nominative, Genitive };

// The three forms a noun takes after a number: "градус", "градуса", "градусов".
struct NounForms {
    const char* nominativeSingular;
    const char* genitiveSingular;
    const char* genitivePlural;
};

// 0 <= number < 1,000,000,000 in words: "двадцать один", genitive "двадцати одного".
std::string cardinal(long long number, Gender gender = Gender::Masculine,
                     Case grammaticalCase = Case::Nominative);

// The noun's form after the number in that case: 1 "градус", 3 "градуса", 11 "градусов".
std::string nounAfter(long long number, const NounForms& noun,
                      Case grammaticalCase = Case::Nominative);

// The number and its noun: "три метра", genitive "трёх метров".
std::string counted(long long number, const NounForms& noun, Gender gender = Gender::Masculine,
                    Case grammaticalCase = Case::Nominative);

// A day of the month, 1...31, as an ordinal in the genitive: "двадцать первого".
std::string dayOrdinalGenitive(int day);

}  // namespace voice
