// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/forecast_sentences.h"

#include <QDateTime>
#include <QRegularExpression>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Each range as the service says it; the alike days of ranges 1 and 3 told as one.
const std::array<QString, 6> kRanges = {
    // 0: days 1-2, after what is left of today (see spokenRange)
    u"Завтра облачно, днём небольшой дождь. Ветер северо-восточный, три метра в секунду. Ночью "
    u"минус семь, днём минус один."_s,
    // 1: days 3-5
    u"…. Ночью переменная облачность, днём облачно, небольшой снег. Ветер восточный, четыре метра "
    u"в секунду. Ночью минус шесть, днём около нуля. …. Ночью переменная облачность, без осадков, "
    u"туман, днём малооблачно, возможен небольшой дождь. Ветер южный, три-пять метров в секунду. "
    u"Ночью от минус пяти до минус четырёх, днём от плюс одного до плюс двух."_s,
    // 2: days 6-7, a thunderstorm on the second
    u"… гроза. …. Переменная облачность, днём возможен кратковременный дождь. Ветер юго-западный, "
    u"пять метров в секунду. Ночью минус три, днём плюс три. …. Облачно, днём дождь, гроза. Ветер "
    u"западный, шесть метров в секунду. Ночью минус два, днём плюс четыре."_s,
    // 3: days 8-10
    u"…. Ночью переменная облачность, возможен небольшой дождь, днём облачно, вероятность дождя "
    u"девяносто один процент. Ветер северный, пять-семь метров в секунду. Ночью от минус одного "
    u"до плюс одного, днём от плюс пяти до плюс шести. …. Облачно, днём небольшой дождь. Ветер "
    u"северо-восточный, семь метров в секунду. Ночью плюс два, днём плюс семь."_s,
    // 4: days 10-12
    u"…. Облачно, днём небольшой дождь. Ветер северо-восточный, семь метров в секунду. Ночью плюс "
    u"два, днём плюс семь. …. Ночью переменная облачность, днём облачно, небольшой снег. Ветер "
    u"восточный, восемь метров в секунду. Ночью плюс три, днём плюс восемь. …. Ясно, днём возможен "
    u"небольшой дождь. Ветер юго-восточный, восемь метров в секунду. Ночью плюс четыре, днём плюс "
    u"девять."_s,
    // 5: days 13-14
    u"…. Ночью облачно, без осадков, туман, днём переменная облачность, возможен небольшой дождь. "
    u"Ветер южный, девять метров в секунду. Ночью плюс пять, днём плюс десять. …. Переменная "
    u"облачность, днём возможен кратковременный дождь. Ветер юго-западный, девять метров в "
    u"секунду. Ночью плюс шесть, днём плюс одиннадцать."_s,
};

// Today's first day keeps its values all night and all day, so what is left of it reads the
// same but for the part's name.
QString today(int hour, bool withNow) {
    QString now = withNow ? u"Сейчас минус пять, пасмурно, ветер северный, три метра в секунду. "_s
                          : QString();
    // From 21 on nothing is told of today, so range 0 goes straight from the weather now, if
    // wanted, to tomorrow.
    if (hour >= 21) {
        return now;
    }
    // From 9 to 20 the night's minus eight is left out and only minus two remains. The part's name
    // changes at 17: hour 16 gives "Сегодня днём" and "Днём минус два", hour 17 "Сегодня вечером"
    // and "Вечером минус два".
    if (hour >= 9) {
        const QString part = hour >= 17 ? u"вечером"_s : u"днём"_s;
        return now + u"Сегодня "_s + part +
               u" облачно, без осадков. Ветер северный, три метра в секунду. "_s +
               (hour >= 17 ? u"Вечером"_s : u"Днём"_s) + u" минус два. "_s;
    }
    // Before 9 both temperatures are told; the first is called "Ночью" for hours 0 to 4 and
    // "Утром" for 5 to 8.
    return now + u"Сегодня облачно, без осадков. Ветер северный, три метра в секунду. "_s +
           (hour >= 5 ? u"Утром"_s : u"Ночью"_s) + u" минус восемь, днём минус два. "_s;
}

}  // namespace

// Only range 0 depends on placeHour and withNow; the others come from the table as they stand. The
// table already holds the "…" marks, so a text of the service has to go through withoutHeadings()
// before the two are compared.
QString spokenRange(int number, int placeHour, bool withNow) {
    // A number outside 0 to 5 gives an empty text; without this check at() would throw, for a
    // negative number too, since the cast makes it huge.
    if (number < 0 || number >= static_cast<int>(kRanges.size())) {
        return {};
    }
    const QString& range = kRanges.at(static_cast<std::size_t>(number));
    // Each piece of today() ends in a space, so the table's text follows with no separator. At
    // hour 22 without the weather now, today() is empty and the text begins with "Завтра".
    return number == 0 ? today(placeHour, withNow) + range : range;
}

// Shifts the current UTC time, so the time zone of the machine plays no part: at 22:30 UTC an
// offset of 10800 seconds gives 1.
int placeHour(int utcOffsetSeconds) {
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(utcOffsetSeconds).time().hour();
}

QString withoutHeadings(const QString& text) {
    // A heading is a sentence of its own that ends in a date.
    static const QRegularExpression heading(QStringLiteral(
        "(^|\\. )(?:В|Во|С|Со) [^.]+, (?:[^.]+ )?(?:января|февраля|марта|апреля|мая|июня|июля|"
        "августа|сентября|октября|ноября|декабря|[а-яё]+ого|[а-яё]+его)\\. "));
    // One match takes a whole run of weekdays, each with its own "в": "В среду и в пятницу гроза."
    // becomes "… гроза.". A heading does not match, because its weekday is followed by a comma and
    // the date, not by a space.
    static const QRegularExpression warning(
        QStringLiteral("(^|\\. )(?:(?:, | и )?(?:В|во|в|Во) "
                       "(?:понедельник|вторник|среду|четверг|пятницу|субботу|воскресенье))+ "));
    // Both patterns also take the full stop and space before the match, or the start of the text;
    // \1 puts them back, so that the sentence before keeps its end.
    return QString(text)
        .replace(heading, QStringLiteral("\\1…. "))
        .replace(warning, QStringLiteral("\\1… "));
}
