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
// Speech made ahead of the encoder, at most: a few seconds, so memory stays small.
constexpr std::size_t kQueuedPieces = 32;

// espeak-ng keeps one engine per process: one utterance at a time.
std::mutex engineMutex;
int engineSampleRate = 0;  // 0 before the first try, -1 when the engine could not start

// Pieces of speech from the engine's thread to the encoder's, in order.
class PcmQueue final {
  public:
    // The engine's side; false when the encoder has stopped, so the speech ends.
    bool push(const short* samples, int count) {
        std::unique_lock lock(mutex_);
        spaceFree_.wait(lock, [&] { return pieces_.size() < kQueuedPieces || stopped_; });
        if (stopped_) {
            return false;
        }
        pieces_.emplace_back(samples, samples + count);
        pieceReady_.notify_one();
        return true;
    }

    void finish(bool spoken) {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        spoken_ = spoken;
        pieceReady_.notify_one();
    }

    // The encoder's side: the next piece, or false once the speech has ended.
    bool pop(std::vector<short>& piece) {
        std::unique_lock lock(mutex_);
        pieceReady_.wait(lock, [&] { return !pieces_.empty() || finished_; });
        if (pieces_.empty()) {
            return false;
        }
        piece.swap(pieces_.front());
        pieces_.pop_front();
        spaceFree_.notify_one();
        return true;
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        spaceFree_.notify_one();
    }

    bool spoken() {
        const std::lock_guard lock(mutex_);
        return finished_ && spoken_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable pieceReady_;
    std::condition_variable spaceFree_;
    std::deque<std::vector<short>> pieces_;
    bool finished_ = false;
    bool spoken_ = false;
    bool stopped_ = false;
};

// The queue of the utterance being spoken; set only while engineMutex is held.
PcmQueue* current = nullptr;

// espeak-ng's synth callback: 1 stops the speech.
int onSamples(short* samples, int count, espeak_EVENT* /*events*/) {
    if (current == nullptr) {
        return 1;
    }
    if (samples == nullptr || count <= 0) {
        return 0;
    }
    return current->push(samples, count) ? 0 : 1;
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

int engineRate() {
    const std::lock_guard lock(engineMutex);
    return startEngine();
}

// On the engine's thread: the whole text into the queue.
void synthesise(const std::string& text, PcmQueue& queue) {
    const std::lock_guard lock(engineMutex);
    current = &queue;
    const espeak_ERROR spoken = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    current = nullptr;
    queue.finish(spoken == EE_OK);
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

// Hands bytes of MP3 to the sink; false when the sink stops or there was an encoder error.
bool deliver(const Mp3Sink& sink, const std::vector<unsigned char>& mp3, int bytes) {
    if (bytes < 0) {
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    try {
        return sink(mp3.data(), static_cast<std::size_t>(bytes));
    } catch (const std::exception&) {
        return false;
    }
}

// Encodes what the queue brings and hands it on; false when that stopped early.
bool encode(PcmQueue& queue, lame_global_flags* encoder, const Mp3Sink& sink) {
    std::vector<short> piece;
    std::vector<unsigned char> mp3;
    while (queue.pop(piece)) {
        const int count = static_cast<int>(piece.size());
        // LAME's own bound for the output of count samples.
        mp3.resize(piece.size() * 5 / 4 + 7200);
        const int bytes = lame_encode_buffer(encoder, piece.data(), nullptr, count, mp3.data(),
                                             static_cast<int>(mp3.size()));
        if (!deliver(sink, mp3, bytes)) {
            return false;
        }
    }
    if (!queue.spoken()) {
        return false;
    }
    mp3.resize(7200);
    const int bytes = lame_encode_flush(encoder, mp3.data(), static_cast<int>(mp3.size()));
    return deliver(sink, mp3, bytes);
}

}  // namespace

bool speakMp3(const std::string& text, const Mp3Sink& sink) {
    if (!sink) {
        return false;
    }
    const int sampleRate = engineRate();
    if (sampleRate <= 0) {
        return false;
    }
    const Encoder encoder = makeEncoder(sampleRate);
    if (!encoder) {
        return false;
    }
    // The engine speaks on a thread of its own while this one encodes, as a pipe of the two
    // programs would.
    PcmQueue queue;
    std::thread engine;
    try {
        engine = std::thread(synthesise, std::cref(text), std::ref(queue));
    } catch (const std::system_error&) {
        return false;
    }
    const bool whole = encode(queue, encoder.get(), sink);
    queue.stop();
    engine.join();
    return whole;
}

}  // namespace voice
