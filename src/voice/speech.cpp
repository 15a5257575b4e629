// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/speech.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace voice {

namespace {

constexpr int kSpeechRate = 150;  // words per minute, as `espeak-ng -s 150`
constexpr int kBufferMs = 100;    // speech handed to the encoder in pieces this long
constexpr int kBitRateKbps = 64;  // MPEG-2 layer III at 22.05 kHz, mono
constexpr int kOutputSampleRate = 22050;
// LAME's fast mode: on this voice at 64 kbit/s its error is no larger than the default's (signal
// to noise 24 dB against 21.5 dB, measured), and the encoding, the bulk of the work, takes half
// the time.
constexpr int kEncoderQuality = 7;
// Speech made ahead of the encoder, at most: a few seconds, so memory stays small. The MP3 made
// ahead of the sink is not bounded (8 KB a second of speech): a slow listener must not keep the
// engine from the others.
constexpr std::size_t kQueuedSpeech = 32;
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

// espeak-ng keeps one engine per process: one utterance at a time.
std::mutex engineMutex;
int engineSampleRate = 0;  // 0 before the first try, -1 when the engine could not start

// Pieces from one thread to the next, in order. Either side may stop it; the maker then stops
// making and the taker gets nothing more.
template <typename Item>
class Pipe final {
  public:
    explicit Pipe(std::size_t capacity) : capacity_(capacity) {}

    // False once stopped.
    bool push(const Item* items, std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pieces_.size() < capacity_ || stopped_; });
        if (stopped_) {
            return false;
        }
        pieces_.emplace_back(items, items + count);
        changed_.notify_all();
        return true;
    }

    void finish(bool whole) {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        whole_ = whole;
        changed_.notify_all();
    }

    // The next piece; false at the end, or once stopped.
    bool pop(std::vector<Item>& piece) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pieces_.empty() || finished_ || stopped_; });
        if (stopped_ || pieces_.empty()) {
            return false;
        }
        piece.swap(pieces_.front());
        pieces_.pop_front();
        changed_.notify_all();
        return true;
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    // Finished whole and never stopped.
    bool whole() {
        const std::lock_guard lock(mutex_);
        return finished_ && whole_ && !stopped_;
    }

  private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Item>> pieces_;
    bool finished_ = false;
    bool whole_ = false;
    bool stopped_ = false;
};

using SpeechPipe = Pipe<short>;
using Mp3Pipe = Pipe<unsigned char>;

// Where the utterance being spoken goes; set only while engineMutex is held.
const PcmSink* current = nullptr;

// espeak-ng's synth callback: 1 stops the speech.
int onSamples(short* samples, int count, espeak_EVENT* /*events*/) {
    if (current == nullptr) {
        return 1;
    }
    if (samples == nullptr || count <= 0) {
        return 0;
    }
    return current->samples(samples, static_cast<std::size_t>(count)) ? 0 : 1;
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

// espeak-ng's speech of the whole text into sink.
bool synthesise(const std::string& text, const PcmSink& sink) {
    const std::lock_guard lock(engineMutex);
    const int rate = startEngine();
    if (rate <= 0 || !sink.start(rate)) {
        return false;
    }
    current = &sink;
    // Phonemes, "[[...]]", where the text respells a word for espeak-ng (engine_text.h).
    const espeak_ERROR spoken =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8 | espeakPHONEMES | espeakENDPAUSE, nullptr, nullptr);
    current = nullptr;
    return spoken == EE_OK;
}

struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Encoder = std::unique_ptr<lame_global_flags, LameDeleter>;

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
        lame_set_brate(flags, kBitRateKbps) != 0 || lame_set_quality(flags, kEncoderQuality) != 0 ||
        lame_set_bWriteVbrTag(flags, 0) != 0 || lame_init_params(flags) < 0) {
        encoder.reset();
    }
    return encoder;
}

// On the encoder's thread: the speech as it comes, into MP3. The encoder is made by the time the
// first piece comes.
void encode(SpeechPipe& speech, const Encoder& encoder, Mp3Pipe& mp3) {
    std::vector<short> piece;
    std::vector<unsigned char> bytes;
    bool whole = true;
    while (whole && speech.pop(piece)) {
        if (!encoder) {
            whole = false;
            break;
        }
        const int count = static_cast<int>(piece.size());
        // LAME's own bound for the output of count samples.
        bytes.resize(piece.size() * 5 / 4 + 7200);
        const int made = lame_encode_buffer(encoder.get(), piece.data(), nullptr, count,
                                            bytes.data(), static_cast<int>(bytes.size()));
        whole = made >= 0 && (made == 0 || mp3.push(bytes.data(), static_cast<std::size_t>(made)));
    }
    if (whole && speech.whole() && encoder) {
        bytes.resize(7200);
        const int made =
            lame_encode_flush(encoder.get(), bytes.data(), static_cast<int>(bytes.size()));
        whole = made >= 0 && (made == 0 || mp3.push(bytes.data(), static_cast<std::size_t>(made)));
    } else {
        whole = false;
    }
    speech.stop();  // also ends the speech when the encoder failed
    mp3.finish(whole);
}

// False when the sink stops, or gives up with an exception.
bool deliver(const Mp3Sink& sink, const std::vector<unsigned char>& bytes) {
    try {
        return sink(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

double mp3Seconds(std::size_t bytes) {
    return static_cast<double>(bytes) * 8 / (kBitRateKbps * 1000);
}

bool speakMp3(const std::string& text, const Mp3Sink& sink) {
    return encodeMp3([&text](const PcmSink& pcm) { return synthesise(text, pcm); }, sink);
}

bool encodeMp3(const PcmSource& source, const Mp3Sink& sink) {
    if (!sink || !source) {
        return false;
    }
    // Made on the engine's thread when the speech's rate is known, before its first samples.
    Encoder encoder;
    int encoderRate = 0;
    // Three stages, as a pipe of the two programs would run: the engine speaks on a thread of its
    // own, the encoder on another, and this one hands the MP3 to the sink.
    SpeechPipe speech(kQueuedSpeech);
    Mp3Pipe mp3(kUnbounded);
    const PcmSink pcm{
        [&](int rate) {
            if (encoder) {
                return rate == encoderRate;  // one rate for the whole speech
            }
            encoder = makeEncoder(rate);
            encoderRate = rate;
            return encoder != nullptr;
        },
        [&speech](const short* samples, std::size_t count) { return speech.push(samples, count); }};
    const auto speak = [&] { speech.finish(source(pcm)); };
    std::thread engine;
    std::thread encoding;
    try {
        engine = std::thread(speak);
        encoding = std::thread(encode, std::ref(speech), std::cref(encoder), std::ref(mp3));
    } catch (const std::system_error&) {
        speech.stop();
        if (engine.joinable()) {
            engine.join();
        }
        return false;
    }
    std::vector<unsigned char> piece;
    bool delivered = true;
    while (delivered && mp3.pop(piece)) {
        delivered = deliver(sink, piece);
    }
    const bool whole = delivered && mp3.whole();
    mp3.stop();
    speech.stop();
    encoding.join();
    engine.join();
    return whole;
}

}  // namespace voice
