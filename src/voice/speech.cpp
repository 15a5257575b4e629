// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/speech.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "voice/mp3_info_frame.h"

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
// espeak-ng starts an utterance with 12-46 ms of digital silence; a sample this loud or louder
// (-54 dBFS) is where the speech starts.
constexpr int kSilence = 32;
// The length that the Info frame gives while the speech is made: a bound on how long espeak-ng
// takes to say a text (at most about 1.1 s for a one-byte text such as "&", 0.04 s a byte in a
// forecast), so that no player cuts the speech short.
constexpr double kBoundSeconds = 2.0;
constexpr double kBoundSecondsPerByte = 1.5;

// espeak-ng keeps one engine per process: one utterance at a time.
std::mutex engineMutex;
int engineSampleRate = 0;  // 0 before the first try, -1 when the engine could not start

// Gets the MP3 as it is made, in order; false stops the speech.
using Delivery = std::function<bool(const unsigned char* data, std::size_t size)>;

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
    // LAME's own Info frame could only be written at the end, over the start of a file; ours is
    // sent first (mp3_info_frame.h).
    if (lame_set_num_channels(flags, 1) != 0 ||
        lame_set_in_samplerate(flags, inputSampleRate) != 0 ||
        lame_set_out_samplerate(flags, kOutputSampleRate) != 0 || lame_set_mode(flags, MONO) != 0 ||
        lame_set_brate(flags, kBitRateKbps) != 0 || lame_set_quality(flags, kEncoderQuality) != 0 ||
        lame_set_bWriteVbrTag(flags, 0) != 0 || lame_init_params(flags) < 0) {
        encoder.reset();
    }
    return encoder;
}

// One text being spoken: the speech from its first sound into the encoder, the MP3 out, after an
// Info frame made from the first audio frame's header.
class Utterance final {
  public:
    Utterance(std::size_t textBytes, const Delivery& deliver)
        : textBytes_(textBytes), deliver_(deliver) {}

    // The speech's sample rate, before its first samples: one for the whole speech.
    bool start(int sampleRate) {
        if (owned_) {
            return sampleRate == sampleRate_;
        }
        owned_ = makeEncoder(sampleRate);
        encoder_ = owned_.get();
        sampleRate_ = sampleRate;
        return encoder_ != nullptr;
    }

    // False once the delivery stopped it or the encoder failed.
    bool take(const short* samples, std::size_t count) {
        if (encoder_ == nullptr) {
            return false;
        }
        if (!started_) {
            std::size_t first = 0;
            while (first < count && std::abs(samples[first]) < kSilence) {
                ++first;
            }
            started_ = first < count;
            samples += first;
            count -= first;
        }
        if (count == 0 || failed_) {
            return !failed_;
        }
        bytes_.resize(count * 5 / 4 + 7200);  // LAME's own bound for count samples
        const int made = lame_encode_buffer(encoder_, samples, nullptr, static_cast<int>(count),
                                            bytes_.data(), static_cast<int>(bytes_.size()));
        return emit(made);
    }

    bool finish() {
        if (failed_ || encoder_ == nullptr) {
            return false;
        }
        bytes_.resize(7200);
        return emit(lame_encode_flush(encoder_, bytes_.data(), static_cast<int>(bytes_.size())));
    }

    // The Info frame with the true length, once finished; empty if none was sent.
    std::string exactStart() const {
        if (audioHeader_.empty() || encoder_ == nullptr) {
            return {};
        }
        Mp3Extent extent;
        extent.frames = static_cast<std::uint32_t>(lame_get_frameNum(encoder_));
        extent.encoderDelay = static_cast<unsigned>(lame_get_encoder_delay(encoder_));
        extent.padding = static_cast<unsigned>(lame_get_encoder_padding(encoder_));
        extent.bytes = static_cast<std::uint32_t>(sent_);
        return infoFrame(audioHeader_.data(), extent);
    }

  private:
    bool emit(int made) {
        if (made < 0) {
            failed_ = true;
            return false;
        }
        if (made == 0) {
            return true;
        }
        const auto size = static_cast<std::size_t>(made);
        if (audioHeader_.empty()) {
            // LAME's output starts at a frame: the Info frame goes before it, in the same piece.
            audioHeader_.assign(bytes_.begin(), bytes_.begin() + 4);
            Mp3Extent bound;
            const double seconds =
                kBoundSeconds + kBoundSecondsPerByte * static_cast<double>(textBytes_);
            const unsigned perFrame = samplesPerFrame(audioHeader_.data());
            bound.frames =
                perFrame == 0
                    ? 0
                    : static_cast<std::uint32_t>(seconds * kOutputSampleRate / perFrame) + 1;
            bound.encoderDelay = static_cast<unsigned>(lame_get_encoder_delay(encoder_));
            std::string info = infoFrame(audioHeader_.data(), bound);
            bytes_.insert(bytes_.begin(), info.begin(), info.end());
            return send(info.size() + size);
        }
        return send(size);
    }

    bool send(std::size_t size) {
        sent_ += size;
        if (!deliver_(bytes_.data(), size)) {
            failed_ = true;
        }
        return !failed_;
    }

    Encoder owned_;
    lame_global_flags* encoder_ = nullptr;
    int sampleRate_ = 0;
    std::size_t textBytes_;
    const Delivery& deliver_;
    std::vector<unsigned char> bytes_;
    std::vector<unsigned char> audioHeader_;
    std::size_t sent_ = 0;
    bool started_ = false;
    bool failed_ = false;
};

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

// The whole speech, spoken and encoded on this thread.
bool encodeHere(const PcmSource& source, std::size_t textBytes, const Delivery& deliver,
                std::string* exactStart) {
    Utterance utterance(textBytes, deliver);
    const PcmSink pcm{
        [&](int rate) { return utterance.start(rate); },
        [&](const short* samples, std::size_t count) { return utterance.take(samples, count); }};
    if (!source(pcm) || !utterance.finish()) {
        return false;
    }
    if (exactStart != nullptr) {
        *exactStart = utterance.exactStart();
    }
    return true;
}

PcmSource espeakSource(const std::string& text) {
    return [&text](const PcmSink& sink) { return synthesise(text, sink); };
}

// The MP3 from the engine's thread to the caller's, in order. Unbounded (8 KB a second of
// speech): a slow listener must not keep the engine from the others. Either side may stop it.
class Mp3Pipe final {
  public:
    // False once stopped.
    bool push(const unsigned char* data, std::size_t size) {
        const std::lock_guard lock(mutex_);
        if (stopped_) {
            return false;
        }
        pieces_.emplace_back(data, data + size);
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
    bool pop(std::vector<unsigned char>& piece) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pieces_.empty() || finished_ || stopped_; });
        if (stopped_ || pieces_.empty()) {
            return false;
        }
        piece.swap(pieces_.front());
        pieces_.pop_front();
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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<unsigned char>> pieces_;
    bool finished_ = false;
    bool whole_ = false;
    bool stopped_ = false;
};

// False when the sink stops, or gives up with an exception.
bool deliverTo(const Mp3Sink& sink, const unsigned char* data, std::size_t size) {
    try {
        return sink(data, size);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool prepareSpeech() {
    const std::lock_guard lock(engineMutex);
    return startEngine() > 0;
}

bool encodeMp3Here(const PcmSource& source, std::size_t textBytes, const Mp3Sink& sink,
                   std::string* exactStart) {
    if (!sink || !source) {
        return false;
    }
    return encodeHere(
        source, textBytes,
        [&](const unsigned char* data, std::size_t size) { return deliverTo(sink, data, size); },
        exactStart);
}

bool encodeMp3(const PcmSource& source, std::size_t textBytes, const Mp3Sink& sink,
               std::string* exactStart) {
    if (!sink || !source) {
        return false;
    }
    // Two stages, as a pipe of two programs would run: the engine speaks and encodes on a thread
    // of its own, and this one hands the MP3 to the sink.
    Mp3Pipe mp3;
    std::string exact;
    std::thread engine;
    try {
        engine = std::thread([&] {
            const bool whole = encodeHere(
                source, textBytes,
                [&](const unsigned char* data, std::size_t size) { return mp3.push(data, size); },
                &exact);
            mp3.finish(whole);
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::vector<unsigned char> piece;
    bool delivered = true;
    while (delivered && mp3.pop(piece)) {
        delivered = deliverTo(sink, piece.data(), piece.size());
    }
    const bool whole = delivered && mp3.whole();
    mp3.stop();
    engine.join();
    if (whole && exactStart != nullptr) {
        *exactStart = exact;
    }
    return whole;
}

bool speakMp3Here(const std::string& text, const Mp3Sink& sink, std::string* exactStart) {
    return encodeMp3Here(espeakSource(text), text.size(), sink, exactStart);
}

bool speakMp3(const std::string& text, const Mp3Sink& sink, std::string* exactStart) {
    return encodeMp3(espeakSource(text), text.size(), sink, exactStart);
}

double mp3Seconds(std::size_t bytes) {
    return static_cast<double>(bytes) * 8 / (kBitRateKbps * 1000);
}

}  // namespace voice
