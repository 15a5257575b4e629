// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/request_log.h"

#include <cmath>

namespace service {

// Builds the Russian journal lines for a request by joining text, with no state and no writing of
// its own. The request's name, made from its place and days, begins both the failure line and the
// voiced line. The failure line takes its middle part from the reason, chosen by the kind of
// error, and its end from whether the result still carries a forecast.
std::string failureReason(const weather::ForecastResult& result, const std::string& server,
                          const std::string& addressSetting) {
    // The leading space belongs to the brackets, so an empty reason leaves no gap, while "timeout"
    // gives " (timeout)".
    const std::string words = result.reason.empty() ? std::string() : " (" + result.reason + ")";
    const std::string address = "адрес сервера (" + addressSetting + ")";
    switch (result.error) {
        case weather::FetchError::CannotConnect:
            return "нет соединения с сервером погоды " + server + words +
                   "; проверьте подключение к интернету или " + address;
        case weather::FetchError::TimedOut:
            return "сервер погоды " + server + " не ответил вовремя" + words +
                   "; проверьте подключение к интернету";
        case weather::FetchError::ServiceError:
            return "сервер погоды " + server + " отказал" + words +
                   "; если он пишет о числе запросов, прогноз будет позже";
        case weather::FetchError::BadAnswer:
            return "ответ сервера погоды " + server + " — не прогноз" + words + "; проверьте " +
                   address;
        // This case uses neither the server nor words, so a reason in the result is not shown.
        case weather::FetchError::TooManyPlaces:
            return "за последний час запрошено слишком много новых мест; попробуйте позже";
        // Goes on to the last return, as does any value the switch doesn't list.
        case weather::FetchError::None:
            break;
    }
    return "причина неизвестна" + words;
}

std::string requestName(const std::string& place, const Reply& reply) {
    return place + ", дни " + std::to_string(reply.firstDay) + "-" + std::to_string(reply.lastDay);
}

std::string failedForecastLine(const std::string& request, const weather::ForecastResult& result,
                               const std::string& server, const std::string& settingsFile) {
    // A failed fetch may still carry a forecast; the line then ends by saying that the earlier one
    // was voiced.
    return request + ": прогноз погоды не получен: " +
           failureReason(result, server, "[weather] address= в " + settingsFile) +
           (result.forecast ? ". Озвучен прежний прогноз." : ". Озвучено, что прогноза нет.");
}

std::string voicedLine(const std::string& request, double seconds, bool whole) {
    // lround() takes halves away from zero: 22.5 seconds become 23, and 0.4 become 0.
    return request + ": озвучено " + std::to_string(std::lround(seconds)) + " с" +
           (whole ? "" : ", слушатель ушёл раньше конца");
}

}  // namespace service
