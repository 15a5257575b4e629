// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

// The voice of the forecast service on this computer, asked and chosen over its HTTP addresses
// (GET /voices, PUT /voice). No widgets.

struct ForecastVoice {
    std::string id;   // the service's name for it: "Elena", "eSpeak"
    QString russian;  // «Елена», «eSpeak»
};

struct ForecastVoices {
    std::vector<ForecastVoice> voices;
    std::string current;
    QString error;  // why there is no list, in Russian; empty when there is one
};

// The server of a forecast address when it is this computer's (http://127.0.0.1:PORT or
// http://localhost:PORT); none for another server's, whose voice is its own.
std::optional<std::string> thisComputersServer(const std::string& forecastAddress);
// The host a forecast address names, for telling the user whose voice it is.
std::string serverHost(const std::string& forecastAddress);

// The voices of the service at server, and the current one; waits a few seconds at most.
ForecastVoices askVoices(const std::string& server);
// Chooses the voice at server; empty when done, else why not, in Russian.
QString chooseVoice(const std::string& server, const std::string& id);
// The address of a short sample in the voice.
std::string sampleAddress(const std::string& server, const std::string& id);
