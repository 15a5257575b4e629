// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/notices.h"

#include <algorithm>
#include <iterator>

namespace {

// "1 секунду", "2 секунды", "5 секунд", "21 секунду": the count in Russian.
QString seconds(long long count) {
    const long long lastTwo = count % 100;
    const long long last = count % 10;
    const char* word = "секунд";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1) {
            word = "секунду";
        } else if (last >= 2 && last <= 4) {
            word = "секунды";
        }
    }
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

QString reason(playback::OpenFailure failure, std::chrono::milliseconds timeout) {
    using playback::OpenFailure;
    switch (failure) {
        case OpenFailure::TimedOut:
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
    constexpr const char* kDays[] = {"сегодня и завтра",
                                     "с третьего по пятый день",
                                     "шестой и седьмой день",
                                     "с восьмого по десятый день",
                                     "с десятого по двенадцатый день",
                                     "тринадцатый и четырнадцатый день"};
    const int index = std::clamp(digit, 0, static_cast<int>(std::size(kDays)) - 1);
    return locality + QStringLiteral(", ") + QString::fromUtf8(kDays[index]);
}

QString noMatchNotice(const QString& text) {
    return QStringLiteral("Ничего не найдено: «%1»").arg(text);
}

QString emptySearchNotice() {
    return QStringLiteral("Введите начало названия населённого пункта");
}
