// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voice/voices.h"

// The service's voice and the requests about it: GET /voices lists the voices and the current
// one (JSON), GET /voices/<id>.mp3 is a short sample of one, PUT /voice with {"voice": "<id>"}
// chooses one. Only the user's own programs may choose: a page in a browser can't send that
// request (see changeRefusal()).
namespace service {

// The voice the forecasts are spoken in: the one chosen ([voice] name= of the settings), else the
// best installed. Thread-safe.
class VoiceChoice final {
  public:
    VoiceChoice(const voice::Voices& voices, std::filesystem::path settings);
    VoiceChoice(const VoiceChoice&) = delete;
    VoiceChoice& operator=(const VoiceChoice&) = delete;

    const voice::Voices& voices() const { return voices_; }
    // The voice to speak in now. One chosen earlier that is no longer installed stays chosen:
    // the forecast then says so in espeak-ng.
    std::string current() const;
    // Chooses a listed voice and keeps it in the settings; empty when done, else why not (Russian,
    // for the answer and the log).
    std::string choose(const std::string& id);

  private:
    const voice::Voices& voices_;
    const std::filesystem::path settings_;
    mutable std::mutex mutex_;
    std::string current_;
};

// {"current":"Elena","voices":[{"id":"Aleksandr","name":"Александр"},...]}
std::string voicesJson(const VoiceChoice& choice);

// The voice of a sample's path, "/voices/<id>.mp3"; none for another path or an unknown voice.
std::optional<std::string> sampleVoice(const voice::Voices& voices, std::string_view path);

// Why a request to change the service is refused; empty when it may. A page in a browser can't
// send one that passes: its request has an Origin header (every browser sends one with a PUT);
// JSON and PUT are neither a form's type nor its method, so a page's fetch() of another site
// asks first (a CORS preflight, OPTIONS), which this service never allows; and a page that
// rebinds its own host name to 127.0.0.1 still sends that name as the Host, which must be
// 127.0.0.1 or localhost.
std::string changeRefusal(const char* host, const char* origin, const char* contentType);

// The voice id of a PUT /voice body, {"voice": "<id>"}; none when it is no such JSON.
std::optional<std::string> voiceOfBody(std::string_view body);

}  // namespace service
