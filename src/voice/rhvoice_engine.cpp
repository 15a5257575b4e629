// SPDX-License-Identifier: GPL-3.0-or-later
// The few functions and structures of RHVoice's C interface that this file calls, declared here
// from its documented interface (RHVoice.h of libRHVoice.so.5, the same in 1.8 and 1.14), so that
// building needs no RHVoice package and running needs one only for its voices.
#include "voice/rhvoice_engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace voice {

namespace {

extern "C" {
using SetSampleRate = int (*)(int sampleRate, void* user);
using PlaySpeech = int (*)(const short* samples, unsigned int count, void* user);

// RHVoice_callbacks: every optional one must be null.
struct Callbacks {
    SetSampleRate setSampleRate;
    PlaySpeech playSpeech;
    int (*processMark)(const char*, void*);
    int (*wordStarts)(unsigned int, unsigned int, void*);
    int (*wordEnds)(unsigned int, unsigned int, void*);
    int (*sentenceStarts)(unsigned int, unsigned int, void*);
    int (*sentenceEnds)(unsigned int, unsigned int, void*);
    int (*playAudio)(const char*, void*);
    void (*done)(void*);
};

// RHVoice_init_params.
struct InitParams {
    const char* dataPath;        // null: the library's own (RHVOICE_DATA_PATH, else its build's)
    const char* configPath;      // null: likewise
    const char** resourcePaths;  // more language and voice folders, null-terminated
    Callbacks callbacks;
    unsigned int options;
};

// RHVoice_voice_info.
struct VoiceInfo {
    const char* language;
    const char* name;
    int gender;
    const char* country;
};

// RHVoice_synth_params.
struct SynthParams {
    const char* voiceProfile;
    double absoluteRate;  // -1 ... 1, 0 the voice's own
    double absolutePitch;
    double absoluteVolume;
    double relativeRate;  // 1: as it is
    double relativePitch;
    double relativeVolume;
    int punctuationMode;  // 0: the synthesizer's default
    const char* punctuationList;
    int capitalsMode;  // 0: default
    int flags;
};

using Engine = void*;
using Message = void*;
constexpr int kMessageText = 0;  // RHVoice_message_text: plain text
}

// One utterance's way back from the library's callbacks.
struct Utterance {
    const PcmSink* sink;
    bool stopped = false;
};

int onSampleRate(int sampleRate, void* user) {
    auto* utterance = static_cast<Utterance*>(user);
    if (!utterance->sink->start(sampleRate)) {
        utterance->stopped = true;
        return 0;
    }
    return 1;
}

int onSpeech(const short* samples, unsigned int count, void* user) {
    auto* utterance = static_cast<Utterance*>(user);
    if (count > 0 && !utterance->sink->samples(samples, count)) {
        utterance->stopped = true;
        return 0;
    }
    return 1;
}

// The language and voice folders of a data folder, for resourcePaths.
std::vector<std::string> resourceFolders(const std::filesystem::path& data) {
    std::vector<std::string> folders;
    for (const char* kind : {"languages", "voices"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data / kind, error)) {
            if (entry.is_directory(error)) {
                folders.push_back(entry.path().string());
            }
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

struct RhvoiceEngine::Library {
    void* handle = nullptr;
    Engine (*newEngine)(const InitParams*) = nullptr;
    void (*deleteEngine)(Engine) = nullptr;
    unsigned int (*voiceCount)(Engine) = nullptr;
    const VoiceInfo* (*voices)(Engine) = nullptr;
    Message (*newMessage)(Engine, const char*, unsigned int, int, const SynthParams*,
                          void*) = nullptr;
    void (*deleteMessage)(Message) = nullptr;
    int (*speak)(Message) = nullptr;
    // One message at a time: two spoken at once in one engine came out, now and then under load,
    // unlike each spoken alone. The service speaks one text a process anyway.
    std::mutex speaking;

    template <typename Function>
    bool resolve(const char* name, Function& function) {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr;
    }
};

RhvoiceEngine::RhvoiceEngine(const std::filesystem::path& privateData)
    : library_(std::make_unique<Library>()) {
    Library& library = *library_;
    // Kept loaded for the rest of the run: the library's threads and statics outlive an engine.
    library.handle = dlopen("libRHVoice.so.5", RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        const char* why = dlerror();
        loadError_ = std::string("libRHVoice.so.5 not loaded: ") + (why != nullptr ? why : "");
        return;
    }
    if (!library.resolve("RHVoice_new_tts_engine", library.newEngine) ||
        !library.resolve("RHVoice_delete_tts_engine", library.deleteEngine) ||
        !library.resolve("RHVoice_get_number_of_voices", library.voiceCount) ||
        !library.resolve("RHVoice_get_voices", library.voices) ||
        !library.resolve("RHVoice_new_message", library.newMessage) ||
        !library.resolve("RHVoice_delete_message", library.deleteMessage) ||
        !library.resolve("RHVoice_speak", library.speak)) {
        loadError_ = "libRHVoice.so.5 lacks a function of its interface";
        return;
    }
    const std::vector<std::string> folders =
        privateData.empty() ? std::vector<std::string>() : resourceFolders(privateData);
    std::vector<const char*> paths;
    paths.reserve(folders.size() + 1);
    for (const std::string& folder : folders) {
        paths.push_back(folder.c_str());
    }
    paths.push_back(nullptr);
    InitParams params{};
    params.resourcePaths = paths.data();
    params.callbacks.setSampleRate = onSampleRate;
    params.callbacks.playSpeech = onSpeech;
    engine_ = library.newEngine(&params);
    if (engine_ == nullptr && !folders.empty()) {
        // A broken private folder must not take the system's voices with it.
        params.resourcePaths = nullptr;
        engine_ = library.newEngine(&params);
        loadError_ = "the voices in " + privateData.string() + " could not be loaded";
    }
    if (engine_ == nullptr) {
        loadError_ = "RHVoice found no voice it could load";
        return;
    }
    const VoiceInfo* voices = library.voices(engine_);
    const unsigned int count = library.voiceCount(engine_);
    for (unsigned int i = 0; voices != nullptr && i < count; ++i) {
        const VoiceInfo& info = voices[i];
        if (info.name == nullptr || info.language == nullptr ||
            std::string_view(info.language) != "ru") {
            continue;
        }
        // The same voice in both places is one voice: the library speaks the first it found.
        if (std::find(voices_.begin(), voices_.end(), info.name) == voices_.end()) {
            voices_.emplace_back(info.name);
        }
    }
    if (voices_.empty() && loadError_.empty()) {
        loadError_ = "RHVoice has no Russian voice";
    }
}

RhvoiceEngine::~RhvoiceEngine() {
    if (engine_ != nullptr) {
        library_->deleteEngine(engine_);
    }
}

bool RhvoiceEngine::speak(const std::string& voice, const std::string& text, const PcmSink& sink,
                          std::string* why) const {
    const auto fail = [why](std::string reason) {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return false;
    };
    if (engine_ == nullptr) {
        return fail(loadError_);
    }
    if (std::find(voices_.begin(), voices_.end(), voice) == voices_.end()) {
        return fail("RHVoice has no voice " + voice);
    }
    // The library refuses an empty text; there is nothing to say in it anyway.
    const std::string said = text.find_first_not_of(" \t\r\n") == std::string::npos ? "." : text;
    SynthParams params{};
    params.voiceProfile = voice.c_str();
    params.relativeRate = 1;
    params.relativePitch = 1;
    params.relativeVolume = 1;
    Utterance utterance{&sink};
    const std::lock_guard turn(library_->speaking);
    Message message =
        library_->newMessage(engine_, said.data(), static_cast<unsigned int>(said.size()),
                             kMessageText, &params, &utterance);
    if (message == nullptr) {
        return fail("RHVoice refused the text for " + voice);
    }
    const int spoken = library_->speak(message);
    library_->deleteMessage(message);
    if (utterance.stopped) {
        return false;
    }
    if (spoken == 0) {
        return fail("RHVoice could not speak in " + voice + ": its data are damaged");
    }
    return true;
}

}  // namespace voice
