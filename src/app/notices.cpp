// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/notices.h"

#include <algorithm>
#include <iterator>

namespace {

// "1 секунду", "2 секунды", "5 секунд", "21 секунду": the count in Russian.
QString seconds(long long count) {
    // The last two digits are tested apart from the last one because 11 to 14 keep the plural in
    // spite of their ending: 21 gives "21 секунду", but 11 and 111 give "11 секунд" and "111
    // секунд". The only caller passes at least 1, so neither remainder is negative.
    const long long lastTwo = count % 100;
    const long long last = count % 10;
    // This form stays for last digits 0 and 5 to 9, and for 11 to 14. All three forms are in the
    // case that "за" in the timed-out reason calls for.
    const char* word = "секунд";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1) {
            word = "секунду";
        } else if (last >= 2 && last <= 4) {
            word = "секунды";
        }
    }
    // The count goes in first and holds no percent sign, so the second arg() can only fill %2.
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

// Gives the clause that failedOpenNotice() puts after its colon, hence the small first letter and
// no full stop. The timeout matters only for TimedOut.
QString reason(playback::OpenFailure failure, std::chrono::milliseconds timeout) {
    using playback::OpenFailure;
    switch (failure) {
        case OpenFailure::TimedOut:
            // Part of a second counts as a whole one, so the wait is never understated: 1500 ms is
            // said as "2 секунды". The lower bound of 1 keeps a timeout of zero or less from being
            // read out as "0 секунд".
            return QStringLiteral("сервер не ответил за ") +
                   seconds(std::max<long long>(
                       1, std::chrono::ceil<std::chrono::seconds>(timeout).count()));
        case OpenFailure::NotFound:
            return QStringLiteral("прогноз не найден на сервере");
        case OpenFailure::NoConnection:
            return QStringLiteral("нет соединения с сервером");
        case OpenFailure::NoAudio:
            return QStringLiteral("в ответе нет звука");
        case OpenFailure::NotWebAddress:
            return QStringLiteral("в списке населённого пункта нет адреса прогноза");
        case OpenFailure::NoOutput:
            return QStringLiteral("звук не инициализирован");
        // These have no wording of their own and leave the switch for the general text below. They
        // are listed instead of using a default, so a compiler that checks switches over enums can
        // point out a value added later.
        case OpenFailure::None:
        case OpenFailure::GaveUp:
        case OpenFailure::Other:
            break;
    }
    return QStringLiteral("ошибка воспроизведения");
}

}  // namespace

QString failedOpenNotice(playback::OpenFailure failure, std::chrono::milliseconds timeout) {
    return QStringLiteral("Прогноз не открыт: ") + reason(failure, timeout);
}

QString loadingNotice() {
    return QStringLiteral("Загрузка прогноза…");
}

QString forecastNotice(const QString& locality, int digit) {
    // The index is the digit itself, so the order of the phrases must follow the digits: 0 is
    // today's forecast, 3 is "с восьмого по десятый день".
    constexpr const char* kDays[] = {"сегодня и завтра",
                                     "с третьего по пятый день",
                                     "шестой и седьмой день",
                                     "с восьмого по десятый день",
                                     "с десятого по двенадцатый день",
                                     "тринадцатый и четырнадцатый день"};
    // A digit outside the table takes the nearest end instead of reading past the array: -1
    // becomes 0 and 9 becomes 5. The upper bound comes from the table's size, so it follows when
    // phrases are added.
    const int index = std::clamp(digit, 0, static_cast<int>(std::size(kDays)) - 1);
    return locality + QStringLiteral(", ") + QString::fromUtf8(kDays[index]);
}

QString noMatchNotice(const QString& text) {
    // The typed text is put in by a single arg(), so a "%1" that the user typed is shown as it is.
    return QStringLiteral("Ничего не найдено: «%1»").arg(text);
}

QString emptySearchNotice() {
    return QStringLiteral("Введите начало названия населённого пункта");
}

QString speedNotice(int percent) {
    switch (percent) {
        case 75:
            return QStringLiteral("Скорость три четверти");
        case 100:
            return QStringLiteral("Обычная скорость");
        case 125:
            return QStringLiteral("Скорость один с четвертью");
        case 150:
            return QStringLiteral("Скорость полтора");
        case 175:
            return QStringLiteral("Скорость один и три четверти");
        case 200:
            return QStringLiteral("Скорость два");
        case 250:
            return QStringLiteral("Скорость два с половиной");
        case 300:
            return QStringLiteral("Скорость три");
        default:
            break;
    }
    // Reached by a percentage without a phrase above: 225 gives "Скорость 225 процентов".
    return QStringLiteral("Скорость %1 процентов").arg(percent);
}

QString fastestNotice() {
    return QStringLiteral("Быстрее нельзя");
}

QString slowestNotice() {
    return QStringLiteral("Медленнее нельзя");
}

QString pauseNotice() {
    return QStringLiteral("Пауза");
}

QString continueNotice() {
    return QStringLiteral("Продолжение");
}

QString nothingToContinueNotice() {
    return QStringLiteral("Нечего продолжать");
}

QString startNotice() {
    return QStringLiteral("Начало прогноза");
}

QString endNotice() {
    return QStringLiteral("Конец прогноза");
}

QString noForecastNotice() {
    return QStringLiteral("Прогноз ещё не звучал");
}

QString textFailedNotice(net::TransferError error, long status) {
    const QString no = QStringLiteral("Текст прогноза не получен: ");
    switch (error) {
        case net::TransferError::ErrorStatus:
            // The status is used only for this error. A 404 means that this forecast has no text
            // there; another status is named by its number, as in "сервер ответил ошибкой 500".
            return status == 404 ? no + QStringLiteral("на сервере нет текста этого прогноза")
                                 : no + QStringLiteral("сервер ответил ошибкой %1").arg(status);
        case net::TransferError::CannotConnect:
            return no + QStringLiteral("нет соединения с сервером");
        case net::TransferError::TimedOut:
            return no + QStringLiteral("сервер не ответил вовремя");
        case net::TransferError::TooLarge:
            return no + QStringLiteral("текст слишком велик");
        case net::TransferError::SecureConnection:
            return no + QStringLiteral("защищённое соединение не установлено");
        // Unlike the switch in reason(), this one has a default, so an error added to the enum
        // gets the general text without a compiler's hint.
        default:
            break;
    }
    return no + QStringLiteral("ошибка при получении");
}

QString emptyTextNotice() {
    return QStringLiteral("Текст прогноза пуст");
}

QString noTextAddressNotice() {
    return QStringLiteral("У этого прогноза нет текста: адрес его звука не оканчивается на .mp3");
}

QString textLoadingNotice() {
    return QStringLiteral("Загрузка текста прогноза…");
}
