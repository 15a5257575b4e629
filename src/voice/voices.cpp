// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/voices.h"

#include <algorithm>
#include <array>
#include <utility>

#include "voice/engine_text.h"

namespace voice {

namespace {

// Lists the voices that can be chosen, picks a default and speaks a text in one of them, with
// espeak-ng standing in when RHVoice fails before any sound is out. The table below does two jobs:
// it gives the Russian names, and its order ranks the installed voices for the default. Both go
// through preference(). The list and the default are settled in the constructor; speak() consults
// neither and goes by the identifier it is given.
struct Known {
    const char* id;
    const char* russian;
};

// RHVoice's Russian voices (rhvoice-russian), the most listened to first: the first installed is
// the voice of a first start.
constexpr std::array<Known, 14> kKnown = {{
    {"Aleksandr", "Александр"},
    {"Elena", "Елена"},
    {"Irina", "Ирина"},
    {"Anna", "Анна"},
    {"Aleksandr-hq", "Александр, высокое качество"},
    {"Tatiana", "Татьяна"},
    {"Mikhail", "Михаил"},
    {"Pavel", "Павел"},
    {"Victoria", "Виктория"},
    {"Yuriy", "Юрий"},
    {"Arina", "Арина"},
    {"Artemiy", "Артемий"},
    {"Evgeniy-Rus", "Евгений"},
    {"Vitaliy", "Виталий"},
}};

// The rank is the index in kKnown. An unlisted id gets kKnown.size(), so it sorts after the known
// voices and russianName() returns it unchanged.
std::size_t preference(const std::string& id) {
    const auto* found = std::find_if(kKnown.begin(), kKnown.end(),
                                     [&](const Known& known) { return id == known.id; });
    return static_cast<std::size_t>(found - kKnown.begin());
}

}  // namespace

std::string russianName(const std::string& id) {
    const std::size_t known = preference(id);
    if (known < kKnown.size()) {
        return kKnown.at(known).russian;
    }
    return id;
}

Voices::Voices(const std::filesystem::path& rhvoiceData) : rhvoice_(rhvoiceData) {
    for (const std::string& id : rhvoice_.russianVoices()) {
        list_.push_back({id, russianName(id)});
    }
    // UTF-8 bytes sort Cyrillic letters in the alphabet's order, but for «ё», which no name has.
    std::sort(list_.begin(), list_.end(),
              [](const VoiceName& a, const VoiceName& b) { return a.russian < b.russian; });
    std::vector<std::string> byPreference = rhvoice_.russianVoices();
    // Stable, so that unlisted voices, which share one rank, keep RHVoice's order. With Anna (3)
    // and Elena (1) installed, Elena comes first.
    std::stable_sort(
        byPreference.begin(), byPreference.end(),
        [](const std::string& a, const std::string& b) { return preference(a) < preference(b); });
    best_ = byPreference.empty() ? kEspeakVoice : byPreference.front();
    // Added after the sort, so that it stays last whatever the names before it.
    list_.push_back({kEspeakVoice, kEspeakVoice});
}

bool Voices::has(const std::string& id) const {
    return std::any_of(list_.begin(), list_.end(),
                       [&](const VoiceName& voice) { return voice.id == id; });
}

std::string Voices::sampleText(const std::string& id) {
    return "Прогноз погоды читает голос " + russianName(id) + ".";
}

std::string unavailableVoiceText(const std::string& id, const std::string& text) {
    return "Голос " + russianName(id) +
           " недоступен: его данные не найдены или повреждены. Прогноз читает запасной голос. " +
           text;
}

Spoken Voices::speak(const std::string& id, const std::string& text, const Mp3Sink& sink,
                     std::string* exactStart) const {
    Spoken spoken;
    if (id == kEspeakVoice) {
        spoken.whole = speakMp3Here(engineText(Engine::Espeak, text), sink, exactStart);
        return spoken;
    }
    bool sent = false;
    std::string why;
    // Notes that the sink was handed data, even if the sink then refuses it.
    const Mp3Sink counted = [&](const unsigned char* data, std::size_t size) {
        sent = true;
        return sink(data, size);
    };
    const std::string rhvoiceText = engineText(Engine::Rhvoice, text);
    spoken.whole = encodeMp3Here(
        [&](const PcmSink& pcm) { return rhvoice_.speak(id, rhvoiceText, pcm, &why); },
        rhvoiceText.size(), counted, exactStart);
    // Once some MP3 is out, a second recording would follow the broken-off first one, so the
    // fallback needs an untouched sink as well as a reason from RHVoice.
    if (spoken.whole || sent || why.empty()) {
        return spoken;
    }
    spoken.fallback = why;
    // Starts again from text, not rhvoiceText, which is written for the other engine.
    spoken.whole =
        speakMp3Here(engineText(Engine::Espeak, unavailableVoiceText(id, text)), sink, exactStart);
    return spoken;
}

}  // namespace voice
