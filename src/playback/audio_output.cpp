// SPDX-License-Identifier: GPL-3.0-or-later
// The public face of our audio layer: the output opened once, and the streams it plays by
// handle; a freed stream is torn down on a worker of its own, its reaper.
#include "playback/audio_output.h"

#include <algorithm>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <system_error>

#include "playback/log.h"
#include "playback/output_probe.h"
#include "playback/stream_address.h"
#include "playback/stream_pipeline.h"

namespace playback {
namespace {

constexpr std::chrono::milliseconds kDefaultOpenTimeout{10000};

}  // namespace

// The caller's thread alone changes sinkFactory and endListener, under streamsMutex because
// openUrl() copies them on workers; its own reads of sinkFactory need no lock. The two futures and
// the reapers belong to the caller's thread and have no lock.
struct AudioOutput::Impl {
    std::string sinkFactory;             // empty while no device is open
    std::future<std::string> probe;      // valid while prepareDevice()'s answer is not collected
    std::future<GstElement*> preparing;  // valid once prepare() has started; the kept sink
    // The streams and the handles: opens on workers add to them while the caller's thread plays.
    mutable std::mutex streamsMutex;
    std::map<StreamHandle, Stream> streams;
    StreamHandle lastHandle = 0;
    // Atomic, since openUrl() reads it on workers without the mutex.
    std::atomic<std::chrono::milliseconds::rep> openTimeoutMs{kDefaultOpenTimeout.count()};
    std::function<void(StreamHandle)> endListener;
    // Freed streams, silent and disconnected, whose output is torn down on a worker.
    std::list<std::future<void>> reapers;

    void reap(Stream stream) {
        // The destructor of a std::async future waits for its task, so only finished ones are
        // dropped here; dropping a running one would hold up the caller for the whole teardown.
        // The wait of 0 seconds merely polls.
        reapers.remove_if([](const std::future<void>& reaper) {
            return reaper.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
        });
        try {
            reapers.push_back(
                std::async(std::launch::async, [stream]() mutable { destroy(stream); }));
        } catch (const std::system_error& error) {
            qCInfo(lcPlayback) << "a freed stream torn down here:" << error.what();
            destroy(stream);
        }
    }

    void waitForReapers() {
        for (auto& reaper : reapers) {
            reaper.wait();
        }
        reapers.clear();
    }

    // Under streamsMutex.
    StreamHandle newHandle() {
        // Handles count up and wrap: after 4294967295 comes 0, which is skipped because it stands
        // for no stream, and so is a number that a long-lived stream still has.
        do {
            ++lastHandle;
        } while (lastHandle == 0 || streams.contains(lastHandle));
        return lastHandle;
    }

    // The stream itself is only touched on the caller's thread, which alone removes streams.
    Stream* find(StreamHandle handle) {
        // The pointer outlives the lock. A std::map doesn't move its entries when others are
        // added, so a worker's emplace leaves it valid; only an erase of this stream, on the
        // caller's own thread, ends it.
        const std::lock_guard lock(streamsMutex);
        const auto it = streams.find(handle);
        return it == streams.end() ? nullptr : &it->second;
    }

    std::chrono::milliseconds openTimeout() const {
        return std::chrono::milliseconds{openTimeoutMs.load()};
    }
};

AudioOutput::AudioOutput() : impl_(std::make_unique<Impl>()) {}

AudioOutput::~AudioOutput() {
    releaseDevice();
}

void AudioOutput::prepareDevice() {
    // Nothing to look for while a device is open or an earlier answer still waits to be collected;
    // a second probe would replace the first future and wait for its worker.
    if (!impl_->sinkFactory.empty() || impl_->probe.valid()) {
        return;
    }
    try {
        impl_->probe = std::async(std::launch::async, probeOutput);
    } catch (const std::system_error& error) {
        // The future stays invalid, and openDevice() then probes on its own thread.
        qCInfo(lcPlayback) << "the output is looked for when it is opened:" << error.what();
    }
}

bool AudioOutput::openDevice() {
    if (impl_->sinkFactory.empty()) {
        // get() waits for a probe still running and leaves the future invalid, so after an empty
        // answer the next call probes afresh. The probe comes before the lock, which is held just
        // for the assignment.
        std::string found = impl_->probe.valid() ? impl_->probe.get() : probeOutput();
        const std::lock_guard lock(impl_->streamsMutex);
        impl_->sinkFactory = std::move(found);
        if (impl_->sinkFactory.empty()) {
            qCInfo(lcPlayback) << "no sound output answers (neither the sound server nor another"
                                  " real sink)";
        } else {
            qCInfo(lcPlayback) << "sound output through" << impl_->sinkFactory.c_str();
        }
    }
    return !impl_->sinkFactory.empty();
}

void AudioOutput::prepare() {
    // Needs the sink's name from openDevice(), and runs once per opened device: the future stays
    // valid until releaseDevice() collects the sink.
    if (impl_->sinkFactory.empty() || impl_->preparing.valid()) {
        return;
    }
    try {
        impl_->preparing = std::async(std::launch::async, loadStreamElements, impl_->sinkFactory);
    } catch (const std::system_error& error) {
        qCInfo(lcPlayback) << "GStreamer's plugins are loaded with the first stream:"
                           << error.what();
    }
}

// The two workers are waited for first, then the streams go, and the reapers come last.
// ForecastPlayer joins its open workers before it calls this, so none adds a stream meanwhile. A
// second call finds nothing left to do.
void AudioOutput::releaseDevice() {
    if (impl_->preparing.valid()) {
        // GStreamer stays in use until the worker is done.
        releaseKeptSink(impl_->preparing.get());
    }
    if (impl_->probe.valid()) {
        impl_->probe.wait();  // GStreamer stays in use until the worker is done
        impl_->probe = {};
    }
    // Taken out under the lock and destroyed after it. With the name cleared in the same step, a
    // later openUrl() ends with NoOutput.
    std::map<StreamHandle, Stream> streams;
    {
        const std::lock_guard lock(impl_->streamsMutex);
        streams.swap(impl_->streams);
        impl_->sinkFactory.clear();
    }
    for (auto& [handle, stream] : streams) {
        destroy(stream);
    }
    impl_->waitForReapers();
}

StreamHandle AudioOutput::openUrl(const std::string& url, OpenFailure* failure,
                                  const std::atomic<bool>* giveUp,
                                  std::optional<std::chrono::milliseconds> timeoutGiven,
                                  double rate, const std::atomic<bool>* playAtOnce) {
    OpenFailure ignored = OpenFailure::None;
    // A reference to the caller's variable or to a local one, so that the paths below can set the
    // reason without testing for null.
    OpenFailure& why = failure != nullptr ? *failure : ignored;
    why = OpenFailure::None;
    const std::string address = escapeBeyondAscii(url);
    std::string sinkFactory;
    std::function<void(StreamHandle)> endListener;
    {
        // Copied so that the open, which can last as long as its time-out, runs without the lock
        // and play() or pause() on other streams needn't wait. A listener set after this point
        // doesn't reach this stream.
        const std::lock_guard lock(impl_->streamsMutex);
        sinkFactory = impl_->sinkFactory;
        endListener = impl_->endListener;
    }
    if (sinkFactory.empty()) {
        qCInfo(lcPlayback) << "stream not opened: no sound output";
        why = OpenFailure::NoOutput;
        return 0;
    }
    if (!isStreamAddress(address)) {
        qCInfo(lcPlayback) << "stream not opened: not a web address:"
                           << addressForLog(address).c_str();
        why = OpenFailure::NotWebAddress;
        return 0;
    }
    qCInfo(lcPlayback) << "opening" << addressForLog(address).c_str();
    const std::chrono::milliseconds timeout = timeoutGiven.value_or(impl_->openTimeout());
    Stream stream = makeStream(address, sinkFactory, timeout, std::move(endListener), rate);
    if (stream.pipeline == nullptr) {
        qCInfo(lcPlayback) << "stream not opened: one of GStreamer's uridecodebin, appsink, "
                              "appsrc, scaletempo, audioconvert, audioresample or"
                           << sinkFactory.c_str() << "is missing";
        why = OpenFailure::Other;
        return 0;
    }
    // The stream is in no map yet, so find() can't reach it; a failed one is destroyed right here
    // and uses up no handle.
    why = preroll(stream, timeout, giveUp, playAtOnce);
    if (why != OpenFailure::None) {
        destroy(stream);
        return 0;
    }
    const std::lock_guard lock(impl_->streamsMutex);
    // Number and entry are made under one lock, or two workers could pick the same handle.
    const StreamHandle handle = impl_->newHandle();
    setHandle(stream, handle);
    impl_->streams.emplace(handle, stream);
    return handle;
}

void AudioOutput::play(StreamHandle stream) {
    if (Stream* found = impl_->find(stream)) {
        setPlaying(*found, true);
    }
}

void AudioOutput::pause(StreamHandle stream) {
    if (Stream* found = impl_->find(stream)) {
        setPlaying(*found, false);
    }
}

std::chrono::milliseconds AudioOutput::position(StreamHandle stream) const {
    const Stream* found = impl_->find(stream);
    // Nanoseconds to whole milliseconds, rounded down: 1234567890 becomes 1234. An unknown handle
    // gives 0, the same as a stream at its start.
    return found == nullptr ? std::chrono::milliseconds{0}
                            : std::chrono::milliseconds{positionOf(*found) / GST_MSECOND};
}

AudioOutput::Received AudioOutput::received(StreamHandle stream) const {
    const Stream* found = impl_->find(stream);
    if (found == nullptr) {
        return {};
    }
    const ReceivedAudio::Extent extent = receivedOf(*found);
    return {std::chrono::milliseconds{extent.length / GST_MSECOND}, extent.whole};
}

void AudioOutput::seek(StreamHandle stream, std::chrono::milliseconds position) {
    if (const Stream* found = impl_->find(stream)) {
        // Raised to 0 before the cast, since a negative count would turn into a huge unsigned
        // time; 1500 ms becomes 1500000000 ns. The playback:: is needed because the member of the
        // same name hides the free function.
        playback::seek(
            *found,
            static_cast<GstClockTime>(std::max<std::int64_t>(position.count(), 0)) * GST_MSECOND);
    }
}

void AudioOutput::setRate(StreamHandle stream, double rate) {
    if (const Stream* found = impl_->find(stream)) {
        playback::setRate(*found, rate);
    }
}

void AudioOutput::free(StreamHandle stream) {
    // Out of the map first, so that the handle is unknown from here on; then silenced on the
    // caller's thread, before free() returns. The teardown that remains goes to a reaper. A handle
    // of 0, or one freed before, returns early.
    Stream freed;
    {
        const std::lock_guard lock(impl_->streamsMutex);
        const auto it = impl_->streams.find(stream);
        if (it == impl_->streams.end()) {
            return;
        }
        freed = it->second;
        impl_->streams.erase(it);
    }
    silenceAndDisconnect(freed);
    impl_->reap(freed);
}

std::chrono::milliseconds AudioOutput::openTimeout() const {
    return impl_->openTimeout();
}

void AudioOutput::setOpenTimeout(std::chrono::milliseconds timeout) {
    // A negative time counts as 0. Opens already under way keep the time-out they started with.
    impl_->openTimeoutMs = std::max(timeout, std::chrono::milliseconds{0}).count();
}

int AudioOutput::streamCount() const {
    const std::lock_guard lock(impl_->streamsMutex);
    return static_cast<int>(impl_->streams.size());
}

void AudioOutput::setEndListener(std::function<void(StreamHandle)> listener) {
    // openUrl() may be copying the listener on a worker at this moment.
    const std::lock_guard lock(impl_->streamsMutex);
    impl_->endListener = std::move(listener);
}

StreamStatus AudioOutput::status(StreamHandle stream) const {
    const Stream* found = impl_->find(stream);
    return found == nullptr ? StreamStatus::None : statusOf(*found);
}

bool AudioOutput::isPlaying(StreamHandle stream) const {
    return status(stream) == StreamStatus::Playing;
}

}  // namespace playback
