// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/forecast_voices.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cctype>
#include <chrono>

#include "app/log.h"
#include "net/http_get.h"

namespace {

// Talks to a forecast service over plain HTTP: reads its list of voices, sets the current one and
// builds the addresses involved. A forecast address is first reduced to a server by
// thisComputersServer(), and that string is what askVoices(), chooseVoice() and sampleAddress()
// append their paths to. No state is kept between calls. The two requests block their caller
// within localLimits(), and report failure as a Russian sentence rather than by throwing.
constexpr std::string_view kHttp = "http://";
constexpr std::int64_t kMostAnswer = std::int64_t{64} * 1024;

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // beyond ASCII can have.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The host and port part of an http address, as written: "127.0.0.1:8765".
std::string authority(const std::string& address) {
    if (lowered(address.substr(0, kHttp.size())) != kHttp) {
        return {};
    }
    const std::string rest = address.substr(kHttp.size());
    return rest.substr(0, rest.find_first_of("/?#"));
}

net::TransferLimits localLimits() {
    net::TransferLimits limits;
    limits.connectTimeout = std::chrono::seconds(2);
    limits.totalTimeout = std::chrono::seconds(5);
    // A redirect is not followed, so the answer comes from the server that was asked.
    limits.maxRedirects = 0;
    limits.maxBodySize = kMostAnswer;
    return limits;
}

// Tells a service that answered with an HTTP error, whose status is worth showing, from every
// other failure, which is put as no answer.
QString unreachable(const net::TransferResult& result) {
    if (result.error == net::TransferError::ErrorStatus) {
        return QStringLiteral("служба прогнозов ответила ошибкой %1").arg(result.status);
    }
    return QStringLiteral("служба прогнозов не отвечает");
}

}  // namespace

std::optional<std::string> thisComputersServer(const std::string& forecastAddress) {
    const std::string host = authority(forecastAddress);
    // Drops the port for the comparison: "LOCALHOST:8765" gives "localhost". Without a colon
    // rfind() returns npos and the whole host is kept.
    const std::string name = lowered(host.substr(0, host.rfind(':')));
    if (name != "127.0.0.1" && name != "localhost") {
        return std::nullopt;
    }
    return "http://" + host;
}

std::string serverHost(const std::string& forecastAddress) {
    const std::string host = authority(forecastAddress);
    return host.empty() ? forecastAddress : host;
}

ForecastVoices askVoices(const std::string& server) {
    ForecastVoices found;
    QByteArray body;
    const net::TransferResult result =
        net::httpGet(server + "/voices", localLimits(), [&](const char* data, std::size_t size) {
            body.append(data, static_cast<qsizetype>(size));
            return true;
        });
    if (!result.ok()) {
        qCInfo(lcApp) << "the forecast voices not had:" << result.reason.c_str();
        found.error = unreachable(result);
        return found;
    }
    // A body that is not a JSON object gives an empty object, and so an empty list, which ends in
    // the error below.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    found.current = object.value(QStringLiteral("current")).toString().toStdString();
    const QJsonArray voices = object.value(QStringLiteral("voices")).toArray();
    for (const auto& voice : voices) {
        const QJsonObject entry = voice.toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        const QString russian = entry.value(QStringLiteral("name")).toString();
        // An entry without a text id or name is skipped; the others are still listed.
        if (!id.isEmpty() && !russian.isEmpty()) {
            found.voices.push_back({id.toStdString(), russian});
        }
    }
    if (found.voices.empty()) {
        found.error = QStringLiteral("служба прогнозов не назвала своих голосов");
    }
    return found;
}

QString chooseVoice(const std::string& server, const std::string& id) {
    const QJsonObject choice{{QStringLiteral("voice"), QString::fromStdString(id)}};
    const net::HttpRequest request{
        "PUT",
        {"Content-Type: application/json"},
        QJsonDocument(choice).toJson(QJsonDocument::Compact).toStdString()};
    // The answer's body is ignored; returning true lets the transfer run to its end, and only its
    // result counts.
    const net::TransferResult result = net::httpRequest(
        server + "/voice", request, localLimits(), [](const char*, std::size_t) { return true; });
    if (!result.ok()) {
        qCInfo(lcApp) << "the forecast voice not chosen:" << result.reason.c_str();
        return unreachable(result);
    }
    return {};
}

std::string sampleAddress(const std::string& server, const std::string& id) {
    return server + "/voices/" + id + ".mp3";
}
