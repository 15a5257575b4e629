// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/monitor_recorder.h"

#include <QProcess>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Runs parec on a worker thread and turns its byte stream into samples plus a list of chunks,
// whose arrival times date those samples. The public methods lock the same mutex; those that ask
// about a span of time first wait until the recording has reached its end, then look at 50 ms
// windows or single samples. A sample's date is worked out from its chunk when needed, not stored.
// The worker marks its end and wakes the waiting readers, so they don't sit out their timeout. The
// destructor stops and joins the worker before the shared state goes.
constexpr qsizetype kWindowSamples = MonitorRecorder::kRate / 20;
constexpr int kStartTimeoutMs = 10000;
// How long past the expected time we wait for parec to deliver, before giving up on it.
constexpr MonitorRecorder::Clock::duration kDeliverySlack = std::chrono::seconds{3};

// A chunk's samples run from the end of the chunk before it up to its own end. The ends rise
// strictly, because append() drops empty input, and timeOf() needs that for its binary search.
struct Chunk {
    qsizetype end;  // one past the chunk's last sample
    MonitorRecorder::Clock::time_point arrival;
};

}  // namespace

// Shared by the worker and the calling threads: samples, chunks, error and finished are touched
// under mutex only, while stop is atomic because record() reads it in its loop without the lock.
// The mutex and the condition variable are mutable so that const readers can lock and wait.
struct MonitorRecorder::Impl {
    mutable std::mutex mutex;
    mutable std::condition_variable grown;
    std::vector<qint16> samples;
    std::vector<Chunk> chunks;
    QString error;
    bool finished = false;
    std::atomic<bool> stop{false};
    std::unique_ptr<QThread> thread;

    void record();
    void append(const QByteArray& bytes, Clock::time_point arrival);

    // The rest need the lock held.
    Clock::time_point timeOf(qsizetype index) const;
    // With nothing recorded this is the clock's epoch, which lies before the times callers ask
    // about, so waiters go on waiting.
    Clock::time_point reached() const {
        return chunks.empty() ? Clock::time_point{} : chunks.back().arrival;
    }
    double rmsOf(qsizetype window) const;
    // The time of the first sample of at least kLoudRms, at or after from, in the loud window or
    // the one before it.
    Clock::time_point onsetNear(qsizetype window, Clock::time_point from) const;
    // Waits until the recording has reached time, or parec is given up on.
    void waitFor(std::unique_lock<std::mutex>& lock, Clock::time_point time) const;
    QList<Window> windowsIn(Clock::time_point from, Clock::time_point to) const;
};

// The process is created, read and killed on the worker thread, with blocking waits that need no
// event loop there.
void MonitorRecorder::Impl::record() {
    QProcess parec;
    parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    const bool started = parec.waitForStarted(kStartTimeoutMs);
    QByteArray pending;
    // The 50 ms limit on each wait bounds how long a stop request goes unnoticed while parec is
    // quiet.
    while (started && !stop && parec.state() == QProcess::Running) {
        if (parec.waitForReadyRead(50)) {
            // Taken before the bytes are read and decoded, so that this work doesn't shift the
            // samples' dates.
            const Clock::time_point arrival = Clock::now();
            pending += parec.readAllStandardOutput();
            // A read may end in the middle of a 16-bit sample. Clearing the lowest bit keeps whole
            // pairs: of 4801 bytes 4800 are appended and the odd one waits for the next read.
            const qsizetype whole = pending.size() & ~qsizetype{1};
            append(pending.first(whole), arrival);
            pending.remove(0, whole);
        }
    }
    // The text is fetched before kill(), which would replace it with the error of a crashed
    // process.
    const QString why =
        started ? QStringLiteral("parec ended: ") + parec.errorString() : parec.errorString();
    parec.kill();
    parec.waitForFinished(kStartTimeoutMs);
    {
        // Changed under the lock, so that a reader can't test finished, miss the notification and
        // then sleep on. An end that the destructor asked for leaves no error.
        std::lock_guard lock(mutex);
        finished = true;
        if (!stop) {
            error = why;
        }
    }
    grown.notify_all();
}

void MonitorRecorder::Impl::append(const QByteArray& bytes, Clock::time_point arrival) {
    if (bytes.isEmpty()) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            // The low byte comes first: 0x18 and 0xFC make 0xFC18, which is 64536 and becomes
            // -1000 as a signed 16-bit value.
            samples.push_back(static_cast<qint16>(data[i] | (data[i + 1] << 8)));
        }
        chunks.push_back({static_cast<qsizetype>(samples.size()), arrival});
    }
    grown.notify_all();
}

// A sample played shortly before its chunk arrived; the chunk's arrival time dates it.
MonitorRecorder::Clock::time_point MonitorRecorder::Impl::timeOf(qsizetype index) const {
    // Finds the first chunk that ends past index, which is the one that holds the sample. An index
    // beyond the recording gets the newest arrival.
    const auto chunk = std::upper_bound(chunks.begin(), chunks.end(), index,
                                        [](qsizetype i, const Chunk& c) { return i < c.end; });
    if (chunk == chunks.end()) {
        return reached();
    }
    // Counts back from the chunk's end: in a chunk that ends at 4800, sample 4320 is 480 samples
    // ahead of it and so dated 10 ms before the arrival.
    const auto ahead =
        std::chrono::duration<double>(static_cast<double>(chunk->end - index) / kRate);
    return chunk->arrival - std::chrono::duration_cast<Clock::duration>(ahead);
}

// The window must be complete, as the samples are read unchecked: window 2 takes samples 4800 to
// 7199. Callers keep to the number of whole windows.
double MonitorRecorder::Impl::rmsOf(qsizetype window) const {
    double sum = 0;
    for (qsizetype i = window * kWindowSamples; i < (window + 1) * kWindowSamples; ++i) {
        const double sample = samples[static_cast<size_t>(i)];
        sum += sample * sample;
    }
    return std::sqrt(sum / kWindowSamples);
}

MonitorRecorder::Clock::time_point MonitorRecorder::Impl::onsetNear(qsizetype window,
                                                                    Clock::time_point from) const {
    const qsizetype end = (window + 1) * kWindowSamples;
    // Starts one window early, since a sound may begin too late in that window to make it loud:
    // 100 samples of 1000 among 2400 give an RMS of only about 204.
    for (qsizetype i = std::max<qsizetype>(0, (window - 1) * kWindowSamples); i < end; ++i) {
        if (std::abs(samples[static_cast<size_t>(i)]) >= kLoudRms && timeOf(i) >= from) {
            return timeOf(i);
        }
    }
    return timeOf(window * kWindowSamples);
}

void MonitorRecorder::Impl::waitFor(std::unique_lock<std::mutex>& lock,
                                    Clock::time_point time) const {
    // The slack counts from now when time is already past; a time 5 s ahead is given up after 8 s.
    // The lock is released during the wait, so append() can go on. Callers aren't told of a
    // timeout and work with what has arrived.
    grown.wait_until(lock, std::max(time, Clock::now()) + kDeliverySlack,
                     [&] { return finished || reached() >= time; });
}

QList<MonitorRecorder::Window> MonitorRecorder::Impl::windowsIn(Clock::time_point from,
                                                                Clock::time_point to) const {
    QList<Window> found;
    // Windows are counted from the recording's start, not from the time asked for, and an
    // incomplete last one is left out: 7000 samples give two.
    const qsizetype count = static_cast<qsizetype>(samples.size()) / kWindowSamples;
    for (qsizetype w = 0; w < count; ++w) {
        const Clock::time_point start = timeOf(w * kWindowSamples);
        if (start >= to) {
            break;
        }
        if (start >= from) {
            found.append({start, rmsOf(w)});
        }
    }
    return found;
}

MonitorRecorder::MonitorRecorder() : impl_(std::make_unique<Impl>()) {
    // The thread holds a bare pointer to the Impl, which is valid as long as the destructor joins
    // the thread first.
    impl_->thread.reset(QThread::create([impl = impl_.get()] { impl->record(); }));
    impl_->thread->start();
    std::unique_lock lock(impl_->mutex);
    impl_->grown.wait_for(lock, std::chrono::milliseconds{kStartTimeoutMs},
                          [&] { return impl_->finished || !impl_->chunks.empty(); });
    if (impl_->chunks.empty() && impl_->error.isEmpty()) {
        impl_->error = QStringLiteral("parec delivered nothing");
    }
}

MonitorRecorder::~MonitorRecorder() {
    impl_->stop = true;
    // Must return before impl_ is destroyed, because record() still uses its members until its
    // last line.
    impl_->thread->wait();
}

bool MonitorRecorder::isRecording() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->chunks.empty() && !impl_->finished;
}

QString MonitorRecorder::errorString() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

QList<MonitorRecorder::Window> MonitorRecorder::windows(Clock::time_point from,
                                                        Clock::time_point to) const {
    std::unique_lock lock(impl_->mutex);
    // The lock is kept from the wait through the evaluation, so the vectors can't grow or move in
    // between.
    impl_->waitFor(lock, to);
    return impl_->windowsIn(from, to);
}

bool MonitorRecorder::soundBetween(Clock::time_point from, Clock::time_point to) const {
    const QList<Window> found = windows(from, to);
    return std::any_of(found.begin(), found.end(),
                       [](const Window& w) { return w.rms >= kLoudRms; });
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::firstLoudAfter(
    Clock::time_point from, Clock::duration within) const {
    const Clock::time_point until = from + within;
    std::unique_lock lock(impl_->mutex);
    // Fixed once, so that the wakeup for each new chunk doesn't push the limit further out.
    const Clock::time_point giveUp = std::max(until, Clock::now()) + kDeliverySlack;
    // Kept across wakeups: each whole window is judged once, and a later round goes on with the
    // windows that have come since.
    qsizetype next = 0;
    for (;;) {
        const qsizetype count = static_cast<qsizetype>(impl_->samples.size()) / kWindowSamples;
        for (; next < count; ++next) {
            const Clock::time_point start = impl_->timeOf(next * kWindowSamples);
            if (start >= until) {
                return std::nullopt;
            }
            if (start >= from && impl_->rmsOf(next) >= kLoudRms) {
                return impl_->onsetNear(next, from);
            }
        }
        if (impl_->finished || impl_->reached() >= until ||
            impl_->grown.wait_until(lock, giveUp) == std::cv_status::timeout) {
            return std::nullopt;
        }
    }
}

bool MonitorRecorder::waitForSilence(Clock::duration quiet, Clock::duration within) const {
    // Every round judges a new span that ends at the present. One round runs even if within is
    // zero, as the deadline is compared only after a check.
    const Clock::time_point deadline = Clock::now() + within;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!soundBetween(now - quiet, now)) {
            return true;
        }
        if (now >= deadline) {
            return false;
        }
        QThread::msleep(20);
    }
}

std::vector<qint16> MonitorRecorder::samples(Clock::time_point from, Clock::time_point to) const {
    std::unique_lock lock(impl_->mutex);
    impl_->waitFor(lock, to);
    const auto count = static_cast<qsizetype>(impl_->samples.size());
    // The first index dated at or after a time: the dates rise with the index.
    const auto firstAt = [&](Clock::time_point time) {
        qsizetype low = 0;
        qsizetype high = count;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (impl_->timeOf(middle) < time) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    };
    const qsizetype begin = firstAt(from);
    // Keeps the range from running backwards when to lies before from; the result is then empty.
    const qsizetype end = std::max(begin, firstAt(to));
    return {impl_->samples.begin() + begin, impl_->samples.begin() + end};
}

double MonitorRecorder::frequencyBetween(Clock::time_point from, Clock::time_point to) const {
    const std::vector<qint16> heard = samples(from, to);
    std::vector<double> crossings;  // in samples, between the two samples around each
    for (std::size_t i = 1; i < heard.size(); ++i) {
        if (heard[i - 1] < 0 && heard[i] >= 0) {
            // Interpolates between the two samples: -100 followed by 300 crosses a quarter of the
            // way. The divisor is at least 1, since the first is negative and the second is not.
            crossings.push_back(static_cast<double>(i - 1) +
                                static_cast<double>(-heard[i - 1]) / (heard[i] - heard[i - 1]));
        }
    }
    if (crossings.size() < 3) {
        return 0;
    }
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        periods.push_back(crossings[i] - crossings[i - 1]);
    }
    // The median keeps a few false or missed crossings from shifting the result. A middle period
    // of 48 samples gives 1000 Hz.
    const auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return kRate / *middle;
}
