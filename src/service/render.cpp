// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/render.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "catalogue/catalogue.h"
#include "catalogue/error_text.h"
#include "catalogue/playlist_files.h"
#include "places/day_range.h"
#include "service/forecast_reply.h"
#include "service/log.h"
#include "service/render_files.h"
#include "service/render_voicing.h"
#include "service/request_log.h"
#include "weather/batch_request.h"

namespace service {
namespace {

using Clock = std::chrono::steady_clock;

// Texts waiting for a worker, at most, per worker: enough to keep each busy while the next
// request's answer is read, and memory flat however large the catalogue.
constexpr std::size_t kQueuedPerWorker = 64;
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One range of one place to be spoken and written.
struct Job {
    std::size_t place = 0;
    int number = 0;
    std::string text;
};

// What the request thread, the speech threads and the caller share, under one mutex.
class Shared final {
  public:
    Shared(RenderReport& report, std::size_t capacity) : report_(report), capacity_(capacity) {
        progress_.places = report.catalogue.places.size();
    }

    // Waits while the queue is full.
    void push(Job job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return jobs_.size() < capacity_; });
        jobs_.push_back(std::move(job));
        ++progress_.filesDue;
        changed_.notify_all();
    }
    // The next job; false once the requests are done and nothing is left.
    bool pop(Job& job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !jobs_.empty() || requestsDone_; });
        if (jobs_.empty()) {
            return false;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
        changed_.notify_all();
        return true;
    }
    void requestsDone() {
        const std::lock_guard lock(mutex_);
        requestsDone_ = true;
        changed_.notify_all();
    }

    void fail(std::size_t place, const std::string& reason) {
        const std::lock_guard lock(mutex_);
        report_.failures[reason].insert(place);
    }
    void asked(std::size_t places) {
        const std::lock_guard lock(mutex_);
        progress_.placesAsked += places;
    }
    void unchanged() {
        const std::lock_guard lock(mutex_);
        ++progress_.filesDue;
        ++progress_.filesDone;
        report_.filesUnchanged += 2;
    }
    void done(std::size_t written) {
        const std::lock_guard lock(mutex_);
        ++progress_.filesDone;
        report_.filesWritten += written;
    }
    void request(double calls, double seconds, double paced) {
        const std::lock_guard lock(mutex_);
        ++report_.requests;
        report_.calls += calls;
        report_.weatherSeconds += seconds;
        report_.pacedSeconds += paced;
    }

    // The progress after waiting a moment, or until finished() (then true).
    bool waitForProgress(RenderProgress& progress) {
        std::unique_lock lock(mutex_);
        const bool over = changed_.wait_for(lock, kProgressEvery, [&] { return finished_; });
        progress = progress_;
        return over;
    }
    void finish() {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    RenderReport& report_;
    RenderProgress progress_;
    std::deque<Job> jobs_;
    std::size_t capacity_;
    bool requestsDone_ = false;
    bool finished_ = false;
};

std::string placeFolder(const RenderOptions& options, const RenderPlace& place) {
    return options.out + '/' + place.coordinates;
}

std::string rangeFile(const std::string& folder, int number, const char* ending) {
    return folder + '/' + std::to_string(number) + ending;
}

// The text file of a range: the text as spoken, and a line end.
std::string textFile(const std::string& text) {
    return text + '\n';
}

// The ranges of a place whose weather came: each text compared with the one written last time,
// and the changed ones queued for speech.
void queueRanges(const RenderOptions& options, const RenderReport& report, std::size_t index,
                 const weather::ForecastResult& result, Shared& shared) {
    const std::string folder = placeFolder(options, report.catalogue.places[index]);
    if (!catalogue::ensureFolder(folder)) {
        shared.fail(index, "папка не создана: " + catalogue::errorText(errno).toStdString());
        return;
    }
    removeLeftovers(folder);
    const std::int64_t now = std::time(nullptr);
    for (int number = 0; places::dayRange(number); ++number) {
        Reply reply = composeReply(result, number, now);
        if (fileHolds(rangeFile(folder, number, ".txt"), textFile(reply.text)) &&
            catalogue::entryExists(rangeFile(folder, number, ".mp3"))) {
            shared.unchanged();
        } else {
            shared.push({index, number, std::move(reply.text)});
        }
    }
}

// On the request thread: the places' weather, one request at a time, within the limits.
void requestAll(const RenderOptions& options, const RenderReport& report, Shared& shared) {
    const std::vector<RenderPlace>& all = report.catalogue.places;
    const std::string server = weather::serverForLog(options.weatherAddress);
    const double eachCalls = weather::weightedCalls(weather::forecastQuery("0", "0"), 1);
    std::size_t perRequest =
        std::clamp<std::size_t>(options.placesPerRequest, 1, weather::kMostPlacesPerRequest);
    // A request must fit within each limit whole.
    for (const double limit : {options.limits.perMinute, options.limits.perHour}) {
        if (limit > 0) {
            perRequest = std::clamp<std::size_t>(
                static_cast<std::size_t>(std::floor(limit / eachCalls)), 1, perRequest);
        }
    }
    weather::CallPacer pacer(options.limits);
    std::string refused;  // once the server said too many, it is asked no more
    for (std::size_t first = 0; first < all.size(); first += perRequest) {
        const std::size_t count = std::min(perRequest, all.size() - first);
        if (!refused.empty()) {
            for (std::size_t i = first; i < first + count; ++i) {
                shared.fail(i, refused);
            }
            shared.asked(count);
            continue;
        }
        std::vector<weather::Place> batch;
        for (std::size_t i = first; i < first + count; ++i) {
            batch.push_back(all[i].place);
        }
        const double calls = weather::weightedCalls(weather::forecastQuery("0", "0"), count);
        const Clock::duration delay = pacer.delayFor(calls, Clock::now());
        std::this_thread::sleep_for(delay);
        const Clock::time_point start = Clock::now();
        pacer.record(calls, start);
        const weather::BatchAnswer answer = weather::fetchForecasts(
            options.weatherAddress, batch, options.weather, std::time(nullptr));
        shared.request(calls, secondsSince(start), std::chrono::duration<double>(delay).count());
        for (std::size_t i = 0; i < count; ++i) {
            const weather::ForecastResult& result = answer.results[i];
            if (result.forecast && result.fresh) {
                queueRanges(options, report, first + i, result, shared);
            } else {
                shared.fail(first + i, "погода не получена: " +
                                           failureReason(result, server, "--weather-address"));
            }
        }
        shared.asked(count);
        if (answer.status == 429) {
            qCWarning(lcService, "the weather server answered 429: no more requests this time");
            refused = "погода не запрошена: сервер погоды " + server +
                      " ответил, что запросов слишком много (429), и его больше не спрашивали";
        }
    }
}

// On a speech thread: each job spoken, then its MP3 and its text written, each whole.
void speakAll(const RenderOptions& options, const RenderReport& report, RenderVoicing& voicing,
              Shared& shared) {
    Job job;
    std::string mp3;
    while (shared.pop(job)) {
        if (!voicing.voice(job.text, mp3)) {
            shared.fail(job.place, "речь не получилась");
            continue;
        }
        const std::string folder = placeFolder(options, report.catalogue.places[job.place]);
        int error = 0;
        // The MP3 first: a text that is there says that its MP3 is its own.
        if (!catalogue::replaceWhole(rangeFile(folder, job.number, ".mp3"), mp3, error) ||
            !catalogue::replaceWhole(rangeFile(folder, job.number, ".txt"), textFile(job.text),
                                     error)) {
            shared.fail(job.place,
                        "файлы не записаны: " + catalogue::errorText(error).toStdString());
            continue;
        }
        shared.done(2);
    }
}

}  // namespace

RenderReport render(const RenderOptions& options,
                    const std::function<void(const RenderProgress&)>& progress) {
    const Clock::time_point start = Clock::now();
    RenderReport report;
    std::error_code made;
    std::filesystem::create_directories(options.out, made);
    const OutputLock lock(options.out);
    if (!lock.isHeld()) {
        const int error = made ? made.value() : lock.error();
        report.error =
            error == EWOULDBLOCK
                ? "в эту папку уже пишет другой запуск brisolt-forecasts render"
                : "папка не открыта для записи: " + catalogue::errorText(error).toStdString();
        return report;
    }
    // Before any thread of this process: the workers are forked.
    RenderVoicing voicing(std::max(1U, options.workers));
    report.workers = voicing.workers();
    if (report.workers == 0) {
        report.error = "не удалось запустить озвучивание";
        return report;
    }
    report.catalogue = readRenderCatalogue(options.catalogue);
    if (!options.baseAddress.empty()) {
        report.listenersCatalogue = writeListenersCatalogue(
            report.catalogue, options.out + '/' + catalogue::kCatalogueFolder, options.baseAddress);
    }

    Shared shared(report, kQueuedPerWorker * report.workers);
    std::vector<std::thread> speakers;
    for (unsigned i = 0; i < report.workers; ++i) {
        speakers.emplace_back(speakAll, std::cref(options), std::cref(report), std::ref(voicing),
                              std::ref(shared));
    }
    std::thread requests([&] {
        requestAll(options, report, shared);
        shared.requestsDone();
        for (std::thread& speaker : speakers) {
            speaker.join();
        }
        shared.finish();
    });
    RenderProgress now;
    while (!shared.waitForProgress(now)) {
        if (progress) {
            progress(now);
        }
    }
    requests.join();
    if (progress) {
        progress(now);
    }
    report.seconds = secondsSince(start);
    return report;
}

}  // namespace service
