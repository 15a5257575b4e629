#include "voice/speech.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace voice {

namespace {

constexpr int kSpeechRate = 150;  // words per minute, as `espeak-ng -s 150`
constexpr int kBufferMs = 100;    // speech handed to the encoder in pieces this long
constexpr int kBitRateKbps = 64;  // MPEG-2 layer III at 22.05 kHz, mono
constexpr int kOutputSampleRate = 22050;

// espeak-ng keeps one engine per process: one utterance at a time.
std::mutex engineMutex;
int engineSampleRate = 0;  // 0 before the first try, -1 when the engine could not start

struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Encoder = std::unique_ptr<lame_global_flags, LameDeleter>;

// The utterance being spoken; set only while engineMutex is held.
struct Utterance {
    lame_global_flags* encoder = nullptr;
    const Mp3Sink* sink = nullptr;
    std::vector<unsigned char> mp3;
    bool stopped = false;  // the sink said stop, or gave up with an exception
    bool failed = false;   // the encoder failed
};
Utterance* current = nullptr;

bool deliver(Utterance& utterance, int bytes) {
    if (bytes < 0) {
        utterance.failed = true;
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    try {
        if (!(*utterance.sink)(utterance.mp3.data(), static_cast<std::size_t>(bytes))) {
            utterance.stopped = true;
        }
    } catch (const std::exception&) {
        utterance.stopped = true;
    }
    return !utterance.stopped;
}

// espeak-ng's synth callback: 1 stops the speech.
int onSamples(short* samples, int count, espeak_EVENT* /*events*/) {
    Utterance* utterance = current;
    if (utterance == nullptr || utterance->stopped || utterance->failed) {
        return 1;
    }
    if (samples == nullptr || count <= 0) {
        return 0;
    }
    // LAME's own bound for the output of count samples.
    const std::size_t needed = static_cast<std::size_t>(count) * 5 / 4 + 7200;
    if (utterance->mp3.size() < needed) {
        utterance->mp3.resize(needed);
    }
    const int bytes =
        lame_encode_buffer(utterance->encoder, samples, nullptr, count, utterance->mp3.data(),
                           static_cast<int>(utterance->mp3.size()));
    return deliver(*utterance, bytes) ? 0 : 1;
}

// Under engineMutex. The engine's sample rate, or -1.
int startEngine() {
    if (engineSampleRate != 0) {
        return engineSampleRate;
    }
    // DONT_EXIT: without it a missing data folder ends the whole process.
    const int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0 || espeak_SetVoiceByName("ru") != EE_OK ||
        espeak_SetParameter(espeakRATE, kSpeechRate, 0) != EE_OK) {
        engineSampleRate = -1;
        return -1;
    }
    espeak_SetSynthCallback(onSamples);
    engineSampleRate = rate;
    return rate;
}

Encoder makeEncoder(int inputSampleRate) {
    Encoder encoder(lame_init());
    if (!encoder) {
        return encoder;
    }
    lame_global_flags* flags = encoder.get();
    // No Info tag: the stream is sent before its length is known.
    if (lame_set_num_channels(flags, 1) != 0 ||
        lame_set_in_samplerate(flags, inputSampleRate) != 0 ||
        lame_set_out_samplerate(flags, kOutputSampleRate) != 0 || lame_set_mode(flags, MONO) != 0 ||
        lame_set_brate(flags, kBitRateKbps) != 0 || lame_set_bWriteVbrTag(flags, 0) != 0 ||
        lame_init_params(flags) < 0) {
        encoder.reset();
    }
    return encoder;
}

}  // namespace

bool speakMp3(const std::string& text, const Mp3Sink& sink) {
    if (!sink) {
        return false;
    }
    const std::lock_guard lock(engineMutex);
    const int sampleRate = startEngine();
    if (sampleRate <= 0) {
        return false;
    }
    const Encoder encoder = makeEncoder(sampleRate);
    if (!encoder) {
        return false;
    }
    Utterance utterance;
    utterance.encoder = encoder.get();
    utterance.sink = &sink;
    current = &utterance;
    const espeak_ERROR spoken = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    current = nullptr;
    if (spoken != EE_OK || utterance.stopped || utterance.failed) {
        return false;
    }
    utterance.mp3.resize(7200);
    const int bytes = lame_encode_flush(encoder.get(), utterance.mp3.data(),
                                        static_cast<int>(utterance.mp3.size()));
    return deliver(utterance, bytes);
}

}  // namespace voice
