// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/geocoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>
#include <cstdlib>

#include "catalogue/names.h"
#include "net/http_get.h"
#include "net/web_address.h"
#include "settings/ini_file.h"
#include "world/log.h"

namespace world {
namespace {

// Looks up places by name at a geocoding server and turns its JSON answer into FoundPlace values.
// findPlaces checks the name and the base address, which a caller can get from
// geocodingBaseAddress, then collects the body through net::httpGet and gives it to
// parseGeocodingAnswer. That function reads its texts through field, which cleans and shortens
// them, and drops results without a name or usable coordinates. Failures come back as a Russian
// sentence in Geocoding::error, those of the transfer worded by transferMessage.
constexpr qsizetype kMaxField = 200;  // longer names are no place names

// A name as the answer gave it, made safe to print, log, show and speak.
QString field(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing member and one of another type both give an empty text, which the caller treats as
    // not stated.
    if (!value.isString()) {
        return {};
    }
    QString text = catalogue::plainText(value.toString()).left(kMaxField);
    // The limit counts UTF-16 units, so the cut can fall inside a character stored as two. A
    // leading half left at the end is dropped, because it is no valid text by itself.
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        text.chop(1);
    }
    return text;
}

QString transferMessage(const net::TransferResult& result) {
    using net::TransferError;
    // These are the ends of a sentence that findPlaces begins, hence the small first letters.
    // Errors not listed get the general text about a broken connection.
    switch (result.error) {
        case TransferError::CannotConnect:
            return QStringLiteral(
                "служба поиска мест недоступна. Проверьте подключение к интернету.");
        case TransferError::TimedOut:
            return QStringLiteral("служба поиска мест не ответила вовремя. Попробуйте позже.");
        case TransferError::ErrorStatus:
            return QStringLiteral("служба поиска мест ответила ошибкой %1.").arg(result.status);
        case TransferError::SecureConnection:
            return QStringLiteral(
                "не удалось установить защищённое соединение со службой поиска мест.");
        case TransferError::TooLarge:
            return QStringLiteral("служба поиска мест прислала слишком длинный ответ.");
        case TransferError::Cancelled:
            return QStringLiteral("поиск отменён.");
        case TransferError::NotHttp:
            return QStringLiteral("служба поиска мест ответила не по протоколу HTTP.");
        case TransferError::TooManyRedirects:
        case TransferError::BadRedirect:
            return QStringLiteral("служба поиска мест перенаправила запрос на недопустимый адрес.");
        default:
            return QStringLiteral("связь со службой поиска мест прервалась.");
    }
}

}  // namespace

QString FoundPlace::description() const {
    QStringList parts{name};
    // A region named like the place is not repeated: Москва in the region Москва in Россия gives
    // "Москва, Россия".
    if (!region.isEmpty() && region != name) {
        parts.append(region);
    }
    if (!country.isEmpty()) {
        parts.append(country);
    }
    return parts.join(QStringLiteral(", "));
}

std::string geocodingBaseAddress(const std::string& settingsFile) {
    // A variable that is set but empty counts as not set, so the settings file is asked next.
    if (const char* fromEnvironment = std::getenv(kGeocodingEnvironment);
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    return settings::readProfileString(settingsFile, kGeocodingSection, kGeocodingKey,
                                       kGeocodingBaseAddress);
}

bool parseGeocodingAnswer(const std::string& body, std::vector<FoundPlace>& places) {
    // Emptied first, and each false return comes before the first place is added, so a refused
    // answer leaves the list empty.
    places.clear();
    QJsonParseError parseError{};
    // The byte array only borrows the body's memory, which is sound because body outlives the
    // parsing.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject answer = document.object();
    if (answer.value(QLatin1String("error")).toBool(false)) {
        return false;
    }
    // No "results" at all is how the API says it found nothing.
    const QJsonValue results = answer.value(QLatin1String("results"));
    if (results.isUndefined()) {
        return true;
    }
    if (!results.isArray()) {
        return false;
    }
    const QJsonArray items = results.toArray();
    for (const QJsonValue item : items) {
        // An item that is no object becomes an empty one here, has no name and is left out below,
        // without spoiling the other results.
        const QJsonObject object = item.toObject();
        const QJsonValue latitude = object.value(QLatin1String("latitude"));
        const QJsonValue longitude = object.value(QLatin1String("longitude"));
        FoundPlace place{field(object, "name"),    field(object, "admin1"),
                         field(object, "country"), field(object, "country_code").toUpper(),
                         latitude.toDouble(NAN),   longitude.toDouble(NAN)};
        // The ranges are tested as "not within", so a NaN, for which every comparison is false, is
        // refused too. A latitude of 90 passes, 90.5 does not.
        if (place.name.isEmpty() || !latitude.isDouble() || !longitude.isDouble() ||
            !(std::abs(place.latitude) <= 90) || !(std::abs(place.longitude) <= 180)) {
            qCInfo(lcWorld) << "geocoding result left out:" << place.name;
            continue;
        }
        places.push_back(place);
        // Counts accepted places only, so results left out above do not use up the ten.
        if (places.size() == 10) {
            break;
        }
    }
    return true;
}

Geocoding findPlaces(const std::string& baseAddress, const QString& name,
                     const std::atomic<bool>* cancelled, const GeocodingLimits& limits) {
    Geocoding found;
    // Trims the ends and joins inner runs of white space, so a name of spaces only is caught as
    // empty before any request.
    const QString query = name.simplified();
    if (query.isEmpty()) {
        found.error = QStringLiteral("Введите название населённого пункта.");
        return found;
    }
    const QUrl base(QString::fromStdString(baseAddress));
    // Checked before any transfer, so a mistyped setting is reported as a wrong address and not as
    // a connection failure.
    if (!base.isValid() ||
        (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")) ||
        base.host().isEmpty()) {
        found.error = QStringLiteral(
                          "Не удалось найти место: неверный адрес службы поиска мест "
                          "«%1».")
                          .arg(QString::fromStdString(baseAddress));
        return found;
    }
    std::string address = baseAddress;
    // The path added below starts with a slash, so a base ending in "/" or "//" would otherwise
    // give a doubled one.
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    // Encoding keeps "&" or "#" in a name from ending the parameter, and carries Cyrillic as
    // UTF-8: "Тула" becomes "%D0%A2%D1%83%D0%BB%D0%B0".
    address += "/v1/search?name=" + QUrl::toPercentEncoding(query).toStdString() +
               "&count=10&language=ru&format=json";

    std::string body;
    net::TransferLimits transfer;
    transfer.connectTimeout = limits.connectTimeout;
    transfer.totalTimeout = limits.totalTimeout;
    transfer.stallTimeout = limits.stallTimeout;
    transfer.maxBodySize = static_cast<std::int64_t>(limits.maxAnswer);
    // Both callbacks return false once cancelled is set. The second is there so that cancelling
    // does not depend on data arriving.
    const net::TransferResult result = net::httpGet(
        address, transfer,
        [&](const char* data, std::size_t size) {
            body.append(data, size);
            return cancelled == nullptr || !cancelled->load();
        },
        [&](std::int64_t, std::int64_t) { return cancelled == nullptr || !cancelled->load(); });
    if (!result.ok()) {
        net::TransferResult shown = result;
        // A transfer stopped by the callbacks may carry another error, so the flag decides that
        // the user reads of a cancelled search. An answer that was too long keeps its own message.
        // The log line below still gives the original reason.
        if (result.error != net::TransferError::TooLarge && cancelled != nullptr &&
            cancelled->load()) {
            shown.error = net::TransferError::Cancelled;
        }
        qCInfo(lcWorld) << "geocoding failed:" << net::addressForLog(address).c_str()
                        << result.reason.c_str();
        found.error = QStringLiteral("Не удалось найти место: ") + transferMessage(shown);
        return found;
    }
    if (!parseGeocodingAnswer(body, found.places)) {
        qCInfo(lcWorld) << "geocoding answer unreadable," << body.size() << "bytes";
        found.error =
            QStringLiteral("Не удалось найти место: служба поиска мест прислала непонятный ответ.");
        return found;
    }
    // Finding nothing is an error as well, so an empty error means at least one place; the add
    // command relies on that.
    if (found.places.empty()) {
        found.error = QStringLiteral("Место «%1» не найдено. Проверьте написание.").arg(query);
    }
    return found;
}

}  // namespace world
