// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/voice_requests.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <utility>

#include "service/forecast_path.h"
#include "service/service_settings.h"

namespace service {

namespace {

// "application/json", parameters after ";" aside, letter case ignored.
bool isJson(std::string_view type) {
    // Without a ";" find() gives npos and substr() keeps the whole type. "application/json ;
    // charset=utf-8" leaves a space at the end, which the loop removes; a space in front is kept
    // and fails the length test.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    constexpr std::string_view kJson = "application/json";
    // Equal lengths also keep kJson[i] within range in the loop below.
    if (type.size() != kJson.size()) {
        return false;
    }
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c =
            type[i] >= 'A' && type[i] <= 'Z' ? static_cast<char>(type[i] - 'A' + 'a') : type[i];
        if (c != kJson[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// voices is held by reference and must outlive this object. current_ reads settings_, not the
// parameter, which has been moved from by then; this needs settings_ to stay declared before
// current_.
VoiceChoice::VoiceChoice(const voice::Voices& voices, std::filesystem::path settings)
    : voices_(voices), settings_(std::move(settings)), current_(chosenVoice(settings_)) {
    // The best voice is used without being written to the settings, so a later start picks again.
    if (current_.empty()) {
        current_ = voices_.best();
    }
}

std::string VoiceChoice::current() const {
    const std::lock_guard lock(mutex_);
    return current_;
}

std::string VoiceChoice::choose(const std::string& id) {
    if (!voices_.has(id)) {
        return "нет такого голоса: " + id;
    }
    // Held across the write as well, so that two choices at once can't leave the file with one
    // voice and current_ with the other.
    const std::lock_guard lock(mutex_);
    // The file comes first: when it can't be written, the voice in use stays as it was.
    if (!keepChosenVoice(settings_, id)) {
        return "голос не сохранён в " + settings_.string() + ": " + std::strerror(errno);
    }
    current_ = id;
    return {};
}

std::string voicesJson(const VoiceChoice& choice) {
    QJsonArray list;
    for (const voice::VoiceName& name : choice.voices().list()) {
        list.append(QJsonObject{{QStringLiteral("id"), QString::fromStdString(name.id)},
                                {QStringLiteral("name"), QString::fromStdString(name.russian)}});
    }
    // The current voice may be missing from the list, since one that is no longer installed stays
    // chosen.
    const QJsonObject object{{QStringLiteral("current"), QString::fromStdString(choice.current())},
                             {QStringLiteral("voices"), list}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<std::string> sampleVoice(const voice::Voices& voices, std::string_view path) {
    constexpr std::string_view kFolder = "/voices/";
    constexpr std::string_view kEnding = ".mp3";
    // The length test turns away "/voices/.mp3", whose id would be empty.
    if (!path.starts_with(kFolder) || !path.ends_with(kEnding) ||
        path.size() <= kFolder.size() + kEnding.size()) {
        return std::nullopt;
    }
    // For "/voices/Elena.mp3" that is 17 - 8 - 4 = 5 characters from position 8: "Elena".
    std::string id(path.substr(kFolder.size(), path.size() - kFolder.size() - kEnding.size()));
    if (!voices.has(id)) {
        return std::nullopt;
    }
    return id;
}

std::string changeRefusal(const char* host, const char* origin, const char* contentType) {
    if (host == nullptr || !isLoopbackHost(host)) {
        return "только для программ этого компьютера: Host должен быть 127.0.0.1 или localhost";
    }
    // Any Origin header refuses the request, whatever its value, even one naming this service.
    if (origin != nullptr) {
        return "страница в браузере не может менять настройки службы";
    }
    if (contentType == nullptr || !isJson(contentType)) {
        return "нужен Content-Type: application/json";
    }
    return {};
}

std::optional<std::string> voiceOfBody(std::string_view body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(body.data(), static_cast<qsizetype>(body.size())), &error);
    // Read before the checks: a failed parse or an array gives an empty object here, whose missing
    // value is no string and is turned down below.
    const QJsonValue voice = document.object().value(QStringLiteral("voice"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !voice.isString()) {
        return std::nullopt;
    }
    // Only the type is checked: an empty or unknown id is returned too, and choose() is what
    // refuses a voice that isn't listed.
    return voice.toString().toStdString();
}

}  // namespace service
