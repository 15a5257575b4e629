// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "voice/rhvoice_engine.h"
#include "voice/speech.h"

// The voices the forecast service speaks with: espeak-ng's Russian voice, always there, and each
// Russian voice of RHVoice installed. Plain C++: no Qt.
namespace voice {

// espeak-ng's voice as the settings and the service's addresses name it.
inline constexpr const char* kEspeakVoice = "eSpeak";

struct VoiceName {
    std::string id;       // "Aleksandr", "Elena"... as RHVoice names them, or kEspeakVoice
    std::string russian;  // «Александр», «Елена»... «eSpeak»
};

// A voice's name for the listener; RHVoice's own name for one this program does not know.
std::string russianName(const std::string& id);

// What a forecast spoken in a chosen voice came to.
struct Spoken {
    bool whole = false;    // spoken to the end (false also when the sink stopped it)
    std::string fallback;  // why espeak-ng spoke instead of the chosen voice; empty when it didn't
};

// What espeak-ng says in place of a voice that can't speak: why, then the text.
std::string unavailableVoiceText(const std::string& id, const std::string& text);

class Voices final {
  public:
    // rhvoiceData: a private RHVoice data folder beside the system's (empty: none).
    explicit Voices(const std::filesystem::path& rhvoiceData = {});

    // By their Russian names in alphabetical order, espeak-ng's last.
    const std::vector<VoiceName>& list() const { return list_; }
    bool has(const std::string& id) const;
    // The voice of a first start: an RHVoice voice when one is installed, else espeak-ng's.
    const std::string& best() const { return best_; }
    // Why RHVoice speaks nothing here, for the log; empty when it speaks.
    const std::string& rhvoiceProblem() const { return rhvoice_.loadError(); }

    // Speaks the composed text in the voice, written as its engine needs it, into sink as MP3
    // (speech.h), on the calling thread: the sink must not wait for long. When that voice can't
    // speak (not installed, or its data broken) and nothing was sent yet, espeak-ng says so and
    // then reads the text. exactStart as speakMp3()'s.
    Spoken speak(const std::string& id, const std::string& text, const Mp3Sink& sink,
                 std::string* exactStart = nullptr) const;

    // A short text to hear a voice by: «Прогноз погоды читает голос Елена.»
    static std::string sampleText(const std::string& id);

  private:
    RhvoiceEngine rhvoice_;
    std::vector<VoiceName> list_;
    std::string best_;
};

}  // namespace voice
