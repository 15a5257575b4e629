// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/forecast_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "voice/russian_numerals.h"
#include "voice/warnings.h"
#include "voice/weather_words.h"

namespace voice {

namespace {

using weather::Date;
using weather::DayForecast;
using weather::HalfDay;

constexpr NounForms kHour = {"час", "часа", "часов"};
constexpr NounForms kMinute = {"минута", "минуты", "минут"};

// Words a sentence holds at most, where its clauses allow.
constexpr int kLongestSentence = 15;
// Days whose nights (and days) differ by no more than this many degrees, and whose strongest
// winds by no more than this many metres per second, read as alike.
constexpr int kAlikeSpread = 3;
constexpr int kAlikeWinds = 5;
// A half day whose first hour starts this late is said as what is left of it.
constexpr weather::LocalTime kMorning = weather::LocalTime{5} * 3600;
constexpr weather::LocalTime kEvening = weather::LocalTime{17} * 3600;

constexpr std::array<const char*, 12> kMonthsGenitive = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// Indexed by std::chrono::weekday::c_encoding(): Sunday first.
constexpr std::array<const char*, 7> kWeekdaysAccusative = {
    "воскресенье", "понедельник", "вторник", "среду", "четверг", "пятницу", "субботу"};
constexpr std::array<const char*, 7> kWeekdaysGenitive = {
    "воскресенья", "понедельника", "вторника", "среды", "четверга", "пятницы", "субботы"};
constexpr unsigned kTuesday = 2;
constexpr unsigned kWednesday = 3;

bool sameDate(const Date& a, const Date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool isDate(const Date& date) {
    return date.year > 0 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
           std::chrono::year_month_day{
               std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
               std::chrono::day{static_cast<unsigned>(std::clamp(date.day, 0, 32))}}
               .ok();
}

unsigned weekdayOf(const Date& date) {
    return std::chrono::weekday{
        std::chrono::sys_days{std::chrono::year_month_day{
            std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
            std::chrono::day{static_cast<unsigned>(date.day)}}}}
        .c_encoding();
}

std::string inWeekday(unsigned weekday) {
    // "во вторник": в before в- and a cluster of consonants.
    return std::string(weekday == kTuesday ? "во " : "в ") + kWeekdaysAccusative.at(weekday);
}

int wordsIn(std::string_view text) {
    return text.empty() ? 0 : static_cast<int>(std::count(text.begin(), text.end(), ' ')) + 1;
}

// Upper case of the first letter, for the Russian letters that a sentence here starts with.
std::string capitalised(std::string text) {
    if (text.size() < 2) {
        return text;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    const auto second = static_cast<unsigned char>(text[1]);
    // Joins the five low bits of the first byte and the six of the second into a code point, as
    // UTF-8 stores two-byte letters. Both bytes are written back because the first can change too:
    // "с" is D1 81, U+0441, and becomes U+0421, D0 A1.
    const unsigned letter = ((first & 0x1FU) << 6U) | (second & 0x3FU);
    unsigned upper = letter;
    // Only a lead byte of the form 110xxxxx starts a two-byte letter; ASCII and longer sequences
    // are returned as they are.
    if ((first & 0xE0U) != 0xC0U) {
        return text;
    }
    // The letters "а" to "я" lie 0x20 above their capitals. The letter "ё" lies outside that block
    // and needs its own case.
    if (letter >= 0x430 && letter <= 0x44F) {
        upper = letter - 0x20;
    } else if (letter == 0x451) {
        upper = 0x401;
    }
    text[0] = static_cast<char>(0xC0U | (upper >> 6U));
    text[1] = static_cast<char>(0x80U | (upper & 0x3FU));
    return text;
}

// "a", "a и b", "a, b и c"; what is empty left out.
std::string listed(std::vector<std::string> items) {
    std::erase(items, std::string());
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += i + 1 == items.size() ? " и " : ", ";
        }
        text += items[i];
    }
    return text;
}

// The text, sentence by sentence: clauses fill sentences of at most kLongestSentence words, a day's
// heading is a sentence of its own, and a word such as "Сегодня" may open the next sentence.
class Sentences final {
  public:
    // "В субботу, двадцать шестого декабря."
    void title(const std::string& heading) {
        if (!heading.empty()) {
            finish(heading);
        }
    }

    // "Сегодня", said with what comes next.
    void open(std::string word) { lead_ = std::move(word); }

    void add(const std::vector<std::string>& clauses) {
        std::string sentence = lead_;
        bool bodied = false;
        for (const std::string& clause : clauses) {
            if (clause.empty()) {
                continue;
            }
            if (bodied && wordsIn(sentence) + wordsIn(clause) > kLongestSentence) {
                finish(sentence);
                sentence.clear();
            }
            if (sentence.empty()) {
                sentence = clause;
            } else {
                sentence += (bodied ? ", " : " ") + clause;
            }
            bodied = true;
        }
        if (bodied) {
            finish(sentence);
            lead_.clear();
        }
    }

    std::size_t count() const { return count_; }
    const std::string& text() const { return text_; }

  private:
    void finish(const std::string& sentence) {
        if (!text_.empty()) {
            text_ += ' ';
        }
        text_ += capitalised(sentence) + '.';
        ++count_;
    }

    std::string text_;
    std::string lead_;
    std::size_t count_ = 0;
};

// How the days are named: "сегодня" and "завтра" from the place's today, else by weekday and
// date, the month said when it is not the one said last.
class Names final {
  public:
    explicit Names(const std::optional<Date>& today) : today_(today) {}

    // Today or tomorrow: said by itself.
    std::optional<std::string> relative(const Date& date) const {
        if (!today_) {
            return std::nullopt;
        }
        if (sameDate(date, *today_)) {
            return "сегодня";
        }
        if (sameDate(date, weather::dayAfter(*today_))) {
            return "завтра";
        }
        return std::nullopt;
    }

    // "сегодня", "в субботу".
    std::string when(const Date& date) const {
        if (const auto said = relative(date)) {
            return *said;
        }
        return isDate(date) ? inWeekday(weekdayOf(date)) : std::string();
    }

    // "в субботу, двадцать шестого декабря"; empty for no date.
    std::string heading(const Date& date) {
        if (!isDate(date)) {
            return {};
        }
        return inWeekday(weekdayOf(date)) + ", " + dayAndMonth(date, false);
    }

    // "в субботу и в воскресенье, двадцать шестого и двадцать седьмого декабря"; for more days
    // "с субботы, двадцать шестого, по понедельник, двадцать восьмого декабря".
    std::string run(const Date& first, const Date& last, std::size_t length) {
        const unsigned from = weekdayOf(first);
        const unsigned to = weekdayOf(last);
        const bool sameMonth = first.month == last.month;
        // Over a month's end both months are said.
        const std::string firstDay =
            dayOrdinalGenitive(first.day) + (sameMonth ? std::string() : ' ' + monthOf(first));
        const std::string lastDay = dayAndMonth(last, !sameMonth);
        if (length == 2) {
            return inWeekday(from) + " и " + inWeekday(to) + ", " + firstDay + " и " + lastDay;
        }
        // "со вторника", "со среды".
        const std::string since = from == kTuesday || from == kWednesday ? "со " : "с ";
        return since + kWeekdaysGenitive.at(from) + ", " + firstDay + ", по " +
               kWeekdaysAccusative.at(to) + ", " + lastDay;
    }

  private:
    static std::string monthOf(const Date& date) {
        return kMonthsGenitive.at(static_cast<std::size_t>(date.month - 1));
    }

    // "двадцать шестого декабря"; without the month when it was the last said, unless asked.
    std::string dayAndMonth(const Date& date, bool month) {
        std::string text = dayOrdinalGenitive(date.day);
        if (month || date.month != monthSaid_) {
            text += ' ' + monthOf(date);
            monthSaid_ = date.month;
        }
        return text;
    }

    std::optional<Date> today_;
    int monthSaid_ = 0;
};

std::string together(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return a.empty() ? b : a;
    }
    return a + ", " + b;
}

// What a half day is called: "ночью", or "утром" for what is left of a night; "днём", or
// "вечером".
std::string nameOf(const HalfDay& half, bool night) {
    const weather::LocalTime clock = (half.from % 86400 + 86400) % 86400;
    if (night) {
        return clock >= kMorning && clock < kEvening ? "утром" : "ночью";
    }
    return clock >= kEvening ? "вечером" : "днём";
}

// The sky and precipitation of a day's halves (either may be absent): said once when alike,
// their common part once when only one part differs; a dry half beside a wet one goes unsaid, as
// "облачно, днём небольшой снег" tells.
std::vector<std::string> weatherClauses(const HalfDay* night, const HalfDay* day) {
    if (night == nullptr || day == nullptr) {
        const HalfDay* half = night != nullptr ? night : day;
        if (half == nullptr) {
            return {};
        }
        const HalfDayWords words = halfDayWords(*half);
        const std::string said = together(words.sky, words.rest);
        return {said.empty() ? said : nameOf(*half, half == night) + ' ' + said};
    }
    HalfDayWords n = halfDayWords(*night);
    HalfDayWords d = halfDayWords(*day);
    if (dryOnly(n) && dryOnly(d)) {
        n.rest = d.rest = dryDay(n, d);
    }
    if (n.sky == d.sky && n.rest == d.rest) {
        return {together(n.sky, n.rest)};
    }
    const std::string nightName = nameOf(*night, true);
    const std::string dayName = nameOf(*day, false);
    if (!n.sky.empty() && !d.sky.empty() && n.rest == d.rest) {
        return {together(nightName + ' ' + n.sky + ", " + dayName + ' ' + d.sky, n.rest)};
    }
    if (n.rest != d.rest && dryOnly(n) && !d.rest.empty()) {
        n.rest.clear();
    } else if (n.rest != d.rest && dryOnly(d) && !n.rest.empty()) {
        d.rest.clear();
    }
    const auto named = [](const std::string& name, const std::string& said) {
        return said.empty() ? said : name + ' ' + said;
    };
    if (!n.sky.empty() && n.sky == d.sky) {
        return {n.sky, named(nightName, n.rest), named(dayName, d.rest)};
    }
    return {named(nightName, together(n.sky, n.rest)), named(dayName, together(d.sky, d.rest))};
}

// "минус шесть", or for several days "от минус восьми до минус шести".
std::string temperatureSpan(const std::optional<int>& low, const std::optional<int>& high) {
    if (!low || !high) {
        return {};
    }
    if (*low == *high) {
        return temperatureWords(*low);
    }
    return "от " + temperatureGenitive(*low) + " до " + temperatureGenitive(*high);
}

// The lowest and highest of some days' values.
struct Span {
    std::optional<int> low;
    std::optional<int> high;

    void add(const std::optional<int>& value) {
        if (value) {
            low = std::min(low.value_or(*value), *value);
            high = std::max(high.value_or(*value), *value);
        }
    }
};

std::vector<std::string> temperatureClauses(const HalfDay* night, const Span& nights,
                                            const HalfDay* day, const Span& days) {
    std::vector<std::string> clauses;
    if (night != nullptr) {
        const std::string said = temperatureSpan(nights.low, nights.high);
        clauses.push_back(said.empty() ? said : nameOf(*night, true) + ' ' + said);
    }
    if (day != nullptr) {
        const std::string said = temperatureSpan(days.low, days.high);
        clauses.push_back(said.empty() ? said : nameOf(*day, false) + ' ' + said);
    }
    return clauses;
}

const HalfDay* present(const HalfDay& half) {
    return half.hours > 0 ? &half : nullptr;
}

// Half days of several days as one: the heaviest precipitation of any, the spread of their
// values, the mean of their skies.
HalfDay heaviest(HalfDay a, const HalfDay& b) {
    if (b.cloudiness) {
        a.cloudiness = a.cloudiness ? (*a.cloudiness * a.hours + *b.cloudiness * b.hours) /
                                          std::max(1, a.hours + b.hours)
                                    : *b.cloudiness;
    }
    a.hours += b.hours;
    const auto extreme = [](std::optional<double>& kept, const std::optional<double>& value,
                            bool higher) {
        if (value) {
            kept = kept ? (higher ? std::max(*kept, *value) : std::min(*kept, *value)) : *value;
        }
    };
    extreme(a.lowest, b.lowest, false);
    extreme(a.highest, b.highest, true);
    extreme(a.rain, b.rain, true);
    extreme(a.snow, b.snow, true);
    a.wetHours = std::max(a.wetHours, b.wetHours);
    a.precipitationCode = a.precipitationCode || b.precipitationCode;
    a.freezingDrizzle = a.freezingDrizzle || b.freezingDrizzle;
    a.freezingRain = a.freezingRain || b.freezingRain;
    a.thunder = a.thunder || b.thunder;
    a.hail = a.hail || b.hail;
    a.fogHours = std::max(a.fogHours, b.fogHours);
    if (b.probability) {
        a.probability = std::max(a.probability.value_or(0), *b.probability);
    }
    a.wind = weather::joined(a.wind, b.wind);
    return a;
}

bool within(const std::optional<int>& a, const std::optional<int>& b, int spread) {
    return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) <= spread);
}

std::optional<int> strongest(const DayForecast& day) {
    const auto speed = weather::joined(day.night.wind, day.day.wind).highest;
    return speed ? std::optional<int>(static_cast<int>(std::lround(*speed))) : std::nullopt;
}

// Two days read as one: the second the day after the first, both whole, alike in everything
// that is dangerous, in what falls, in temperature and in the wind's strength.
bool alike(const DayForecast& a, const DayForecast& b, const Names& names) {
    const auto whole = [](const DayForecast& day) {
        return day.night.hours > 0 && day.day.hours > 0;
    };
    return isDate(a.date) && isDate(b.date) && !names.relative(a.date) && !names.relative(b.date) &&
           sameDate(weather::dayAfter(a.date), b.date) && whole(a) && whole(b) &&
           sameDangers(warningsOf(a), warningsOf(b)) && fallOf(a.night) == fallOf(b.night) &&
           fallOf(a.day) == fallOf(b.day) &&
           within(wholeDegrees(a.night.lowest), wholeDegrees(b.night.lowest), kAlikeSpread) &&
           within(wholeDegrees(a.day.highest), wholeDegrees(b.day.highest), kAlikeSpread) &&
           within(strongest(a), strongest(b), kAlikeWinds);
}

// One day, or a run of alike days: sky and precipitation, wind, temperature by night and day.
void tellDays(Sentences& text, const std::vector<DayForecast>& days, std::size_t begin,
              std::size_t end, Names& names) {
    const DayForecast& first = days[begin];
    HalfDay night = first.night;
    HalfDay day = first.day;
    Span nights;
    Span daytimes;
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) {
            night = heaviest(night, days[i].night);
            day = heaviest(day, days[i].day);
        }
        nights.add(wholeDegrees(days[i].night.lowest));
        daytimes.add(wholeDegrees(days[i].day.highest));
    }
    const std::size_t before = text.count();
    const std::optional<std::string> relative = names.relative(first.date);
    if (relative && end - begin == 1) {
        text.open(*relative);
    } else {
        text.title(end - begin > 1 ? names.run(first.date, days[end - 1].date, end - begin)
                                   : names.heading(first.date));
    }
    const std::size_t titled = text.count() - before;
    text.add(weatherClauses(present(night), present(day)));
    text.add({windWords(weather::joined(night.wind, day.wind))});
    text.add(temperatureClauses(present(night), nights, present(day), daytimes));
    // A day named, and nothing said of it.
    if ((relative || titled > 0) && text.count() == before + titled) {
        text.add({"данных о погоде нет"});
    }
}

// Each danger once, with the days it comes on ("Во вторник и в среду гроза."), in the order of
// the first of those days.
void tellWarnings(Sentences& text, const std::vector<DayForecast>& days, const Names& names) {
    struct Told {
        Warning warning;
        std::vector<std::string> when;
    };
    std::vector<Told> told;
    for (const DayForecast& day : days) {
        for (const Warning& warning : warningsOf(day)) {
            auto same = std::find_if(told.begin(), told.end(), [&](const Told& other) {
                return sameDangers({other.warning}, {warning});
            });
            if (same == told.end()) {
                told.push_back({warning, {}});
                same = told.end() - 1;
            }
            int& figure = same->warning.figure;
            figure = warning.danger == Danger::Cold ? std::min(figure, warning.figure)
                                                    : std::max(figure, warning.figure);
            same->when.push_back(names.when(day.date));
        }
    }
    for (const Told& each : told) {
        text.open(listed(each.when));
        text.add(warningWords(each.warning));
    }
}

std::string hoursAndMinutes(int hour, int minute) {
    // Genitive, as the notice's "от" governs the time too: 21:05 is "двадцати одного часа пяти
    // минут". On the full hour the minutes are left out.
    std::string text = counted(hour, kHour, Gender::Masculine, Case::Genitive);
    if (minute != 0) {
        text += ' ' + counted(minute, kMinute, Gender::Feminine, Case::Genitive);
    }
    return text;
}

}  // namespace

std::string forecastText(const std::vector<weather::DayForecast>& days, const Telling& telling) {
    Sentences text;
    if (telling.current) {
        text.add({currentWords(*telling.current)});
    }
    Names names(telling.today);
    tellWarnings(text, days, names);
    std::size_t begin = 0;
    while (begin < days.size()) {
        std::size_t end = begin + 1;
        while (end < days.size() && alike(days[end - 1], days[end], names)) {
            ++end;
        }
        tellDays(text, days, begin, end, names);
        begin = end;
    }
    return text.text();
}

std::string staleNotice(std::int64_t fetchedAt, int utcOffsetSeconds) {
    // A time outside these bounds is no time of a fetch; the notice then names none.
    constexpr std::int64_t kLatest = std::int64_t{1} << 40;
    constexpr int kLargestOffset = 18 * 3600;
    if (fetchedAt < 0 || fetchedAt > kLatest || std::abs(utcOffsetSeconds) > kLargestOffset) {
        return "Этот прогноз не удалось обновить.";
    }
    const std::int64_t local = fetchedAt + utcOffsetSeconds;
    const Date date = weather::dateOf(local);
    const std::int64_t clock = local - weather::midnightOf(date);
    return "Прогноз от " + dayOrdinalGenitive(date.day) + ' ' +
           kMonthsGenitive.at(static_cast<std::size_t>(date.month - 1)) + ", " +
           hoursAndMinutes(static_cast<int>(clock / 3600), static_cast<int>(clock % 3600 / 60)) +
           ". Обновить его не удалось.";
}

std::string failureText(Failure failure) {
    switch (failure) {
        case Failure::NoConnection:
            return "Не удалось связаться со службой погоды. Проверьте соединение с интернетом.";
        case Failure::TimedOut:
            return "Служба погоды не ответила вовремя. Проверьте соединение с интернетом или "
                   "попробуйте позже.";
        case Failure::ServiceError:
            return "Служба погоды ответила ошибкой. Попробуйте позже; если ошибка повторяется, "
                   "проверьте адрес службы погоды в настройках службы прогнозов.";
        case Failure::BadAnswer:
            return "Ответ службы погоды не удалось прочитать. Проверьте адрес службы погоды в "
                   "настройках службы прогнозов.";
        case Failure::NoDays:
            return "Прогноза на эти дни пока нет. Попробуйте позже.";
        case Failure::TooManyPlaces:
            return "Прогноз для этого места пока не получен: за последний час запрошено слишком "
                   "много новых мест. Попробуйте позже.";
    }
    return "Прогноз не удалось получить.";
}

}  // namespace voice
