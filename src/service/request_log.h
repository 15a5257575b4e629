// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "service/forecast_reply.h"
#include "weather/forecast_source.h"

// The lines that the service's journal holds at its default level, in Russian for the user who
// reads it there: why a forecast could not be had and what to do about it, and what each request
// was voiced with. The text spoken is only in the verbose log.
namespace service {

// A request as these lines name it: "55.7558,37.6173, дни 1-2".
std::string requestName(const std::string& place, const Reply& reply);

// Why a forecast was not had and what to check: "нет соединения с сервером погоды … (…);
// проверьте …"; addressSetting names where the server's address is set.
std::string failureReason(const weather::ForecastResult& result, const std::string& server,
                          const std::string& addressSetting);

// "…: прогноз погоды не получен: нет соединения с сервером погоды … (…); проверьте ….
// Озвучено, что прогноза нет."; server is the weather server's log form, settingsFile where its
// address is set.
std::string failedForecastLine(const std::string& request, const weather::ForecastResult& result,
                               const std::string& server, const std::string& settingsFile);

// "…: озвучено 23 с"; whole false for a listener who left before the end.
std::string voicedLine(const std::string& request, double seconds, bool whole);

}  // namespace service
