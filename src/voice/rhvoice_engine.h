// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "voice/pcm_sink.h"

// RHVoice, the synthesizer of the Russian voices that screen-reader users know, loaded at run time
// (libRHVoice.so.5), so that the program needs it only where it is installed. Plain C++: no Qt.
namespace voice {

class RhvoiceEngine final {
  public:
    // The library's engine over the system's voices and those in privateData (a folder laid out
    // as /usr/share/RHVoice, with languages/ and voices/; empty: none). Without the library or any
    // voice, it speaks nothing and lists no voice; why is in loadError().
    explicit RhvoiceEngine(const std::filesystem::path& privateData = {});
    ~RhvoiceEngine();
    RhvoiceEngine(const RhvoiceEngine&) = delete;
    RhvoiceEngine& operator=(const RhvoiceEngine&) = delete;

    // The Russian voices by the library's names ("Aleksandr", "Elena"...), in its order.
    const std::vector<std::string>& russianVoices() const { return voices_; }
    const std::string& loadError() const { return loadError_; }

    // Speaks text (UTF-8) in the named voice into sink. Calls from several threads take turns,
    // each its own text. False, with why (unless the sink stopped it), when it was not spoken
    // whole.
    bool speak(const std::string& voice, const std::string& text, const PcmSink& sink,
               std::string* why = nullptr) const;

  private:
    struct Library;
    std::unique_ptr<Library> library_;
    void* engine_ = nullptr;
    std::vector<std::string> voices_;
    std::string loadError_;
};

}  // namespace voice
