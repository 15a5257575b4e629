// SPDX-License-Identifier: GPL-3.0-or-later
// Enter -> first loud sample on the null sink's monitor, the real program's window playing a
// forecast of the forecast service, against the same program playing the same forecast as a
// static MP3 file from a loopback server. The service keeps no finished MP3 (--mp3-memory 0), so
// each forecast is spoken anew as it streams: with the weather kept on disk ("cached"), and with
// that cache emptied before each round so that the weather comes from the fake Open-Meteo after
// 100 ms ("cold"). A forecast the service has already spoken (whole, from memory) is reported as
// well, and a forecast spoken anew in RHVoice's Aleksandr (weather cached; RHVoice from
// BRISOLT_RHVOICE_ROOT, which scripts/bench sets: support/rhvoice_data.h), whose first sound must
// come within 150 ms of the static file's. The others speak in espeak-ng. The variants take turns
// in passes of a few rounds each, so that a slow moment of the machine hits all alike.
//   Run inside scripts/session:  bench_service_sound [PASSES]
#include <sched.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "loopback_get.h"
#include "open_stream_floor.h"
#include "running_program.h"
#include "support/forecast_server.h"
#include "support/forecast_service.h"
#include "support/monitor_recorder.h"
#include "support/open_meteo_fake.h"
#include "support/process_tree.h"
#include "support/rhvoice_data.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultPasses = 3;
constexpr int kRoundsPerPass = 3;
// Enter through the service, with the weather cached, above the audio path's floor.
constexpr double kAboveFloorTarget = 0.025;
// Clients at once, each asking for forecasts one after the other, none kept.
constexpr int kLevels[] = {1, 2, 4, 8, 16, 32};
constexpr int kRequestsPerLevel = 96;
constexpr int kPlaces = 32;
constexpr double kFirstByteTarget = 2.0;      // as many clients as cores, against one
constexpr double kBusyTarget = 0.8;           // of the cores, at saturation
constexpr double kServiceShareTarget = 0.03;  // the service's process against its engines
const QString kPlace = QStringLiteral("55.7558,37.6173/0.mp3");

struct Variant {
    const char* name;
    std::string url;
    std::function<bool()> prepare;  // before each round, outside the measured time
    std::vector<double> seconds;
    int misses = 0;
    OpenStreamFloor* openStream = nullptr;  // the floor: written at the request, no program
};

bool measure(Variant& variant, const MonitorRecorder& monitor, XSession& x) {
    if (variant.openStream == nullptr) {
        if (!measureFirstSounds(x, monitor, variant.url, kRoundsPerPass, variant.seconds,
                                variant.misses, variant.prepare)) {
            std::fprintf(stderr, "bench_service_sound: %s: not measured\n", variant.name);
            return false;
        }
        return true;
    }
    for (int round = 0; round < kRoundsPerPass; ++round) {
        if (!monitor.waitForSilence(300ms, 15s)) {
            std::fprintf(stderr, "bench_service_sound: the monitor never fell silent\n");
            return false;
        }
        const Clock::time_point asked = Clock::now();
        variant.openStream->sound();
        const std::optional<Clock::time_point> heard =
            monitor.firstLoudAfter(asked - kMonitorLead, kHearWithin);
        if (heard) {
            variant.seconds.push_back(std::chrono::duration<double>(*heard - asked).count());
        } else {
            ++variant.misses;
        }
    }
    return !variant.seconds.empty();
}

void print(const Variant& variant) {
    const auto& s = variant.seconds;
    std::printf("  %-44s median %.3f s  min %.3f s  max %.3f s  missed %d\n", variant.name,
                median(s), s.empty() ? 0 : *std::min_element(s.begin(), s.end()),
                s.empty() ? 0 : *std::max_element(s.begin(), s.end()), variant.misses);
}

// The service's MP3 at url, whole, into file.
bool download(const std::string& url, const QString& file) {
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sf"), QStringLiteral("-o"), file, QString::fromStdString(url)});
    return curl.waitForFinished(30000) && curl.exitStatus() == QProcess::NormalExit &&
           curl.exitCode() == 0;
}

// The cores this process may run on, and so the service it starts.
int allowedCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

// The service's process and its engines', each apart, in CPU seconds.
struct Cpu {
    double service = 0;
    double engines = 0;
};

Cpu cpuOf(qint64 service) {
    Cpu cpu{std::max(0.0, cpuSeconds(service)), 0};
    for (const qint64 child : childrenOf(service)) {
        cpu.engines += std::max(0.0, cpuSeconds(child));
    }
    return cpu;
}

struct Level {
    int clients = 0;
    std::vector<double> firstBytes;
    double seconds = 0;
    int forecasts = 0;
    int failures = 0;
    Cpu cpu;  // used during the level
    int engines = 0;
};

QByteArray placePath(int place, int number) {
    return QStringLiteral("/%1,%2/%3.mp3")
        .arg(50.0 + place * 0.1, 0, 'f', 4)
        .arg(30.0 + place * 0.1, 0, 'f', 4)
        .arg(number)
        .toUtf8();
}

// clients at once, each asking for forecasts one after the other until the level's share is
// asked, over the places and ranges in turn.
Level runLevel(quint16 port, qint64 service, int clients) {
    Level level;
    level.clients = clients;
    const int each = std::max(3, kRequestsPerLevel / clients);
    std::mutex mutex;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    const Cpu before = cpuOf(service);
    const Clock::time_point start = Clock::now();
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&, client] {
            for (int i = 0; i < each; ++i) {
                const int n = client * each + i;
                const Fetched fetched =
                    timedLoopbackGet(port, placePath(n % kPlaces, (n / kPlaces) % 6));
                const std::lock_guard lock(mutex);
                if (fetched.ok) {
                    level.firstBytes.push_back(fetched.firstByte);
                    ++level.forecasts;
                } else {
                    ++level.failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    level.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Cpu after = cpuOf(service);
    level.cpu = {after.service - before.service, after.engines - before.engines};
    level.engines = static_cast<int>(childrenOf(service).size());
    return level;
}

// The service speaking for many clients at once: the first byte each gets, and how busy the
// cores are. Rows for as many clients as cores against one, and for the most.
bool measureConcurrency(quint16 port, qint64 service) {
    const int cores = allowedCores();
    // The weather of every place on disk first, so that only speech is measured.
    for (int place = 0; place < kPlaces; ++place) {
        if (!timedLoopbackGet(port, placePath(place, 0)).ok) {
            std::fprintf(stderr, "bench_service_sound: place %d not answered\n", place);
            return false;
        }
    }
    std::set<int> counts(std::begin(kLevels), std::end(kLevels));
    counts.insert(cores);
    std::vector<Level> levels;
    levels.reserve(counts.size());
    for (const int clients : counts) {
        levels.push_back(runLevel(port, service, clients));
    }
    std::printf("many clients at once, each forecast spoken anew, %d cores\n", cores);
    std::printf(
        "  clients  first byte (median, max)   forecasts/s  busy cores  engines  "
        "service's share  failed\n");
    for (const Level& level : levels) {
        const double busy = (level.cpu.service + level.cpu.engines) / level.seconds;
        std::printf(
            "  %7d  %8.1f ms %8.1f ms  %11.1f  %6.2f      %7d  %13.1f %%  %6d\n", level.clients,
            median(level.firstBytes) * 1000,
            level.firstBytes.empty()
                ? 0
                : *std::max_element(level.firstBytes.begin(), level.firstBytes.end()) * 1000,
            level.forecasts / level.seconds, busy, level.engines,
            level.cpu.engines > 0 ? 100 * level.cpu.service / level.cpu.engines : 0,
            level.failures);
    }
    const auto at = [&](int clients) -> const Level& {
        return *std::find_if(levels.begin(), levels.end(),
                             [&](const Level& level) { return level.clients == clients; });
    };
    const Level& one = at(1);
    const Level& full = at(cores);
    const Level& most = levels.back();
    const double oneFirst = median(one.firstBytes);
    const double fullFirst = median(full.firstBytes);
    reportRow(
        ratioRow(QStringLiteral("first byte with as many clients at once as cores (%1)").arg(cores),
                 milliseconds(fullFirst * 1000),
                 QStringLiteral("one client ") + milliseconds(oneFirst * 1000),
                 oneFirst > 0 ? fullFirst / oneFirst : 0, kFirstByteTarget, -1));
    const double busy = (most.cpu.service + most.cpu.engines) / most.seconds / cores;
    reportRow({QStringLiteral("cores busy with %1 clients at once").arg(most.clients),
               QStringLiteral("%1 of %2").arg(busy * cores, 0, 'f', 2).arg(cores),
               QStringLiteral("%1 forecasts/s").arg(most.forecasts / most.seconds, 0, 'f', 0),
               QStringLiteral("%1 %").arg(busy * 100, 0, 'f', 0),
               QStringLiteral("≥ %1 %").arg(kBusyTarget * 100, 0, 'f', 0), -1, busy >= kBusyTarget,
               busy >= kBusyTarget ? QString()
                                   : QStringLiteral("%1 % < %2 %")
                                         .arg(busy * 100, 0, 'f', 0)
                                         .arg(kBusyTarget * 100, 0, 'f', 0)});
    const double share = most.cpu.engines > 0 ? most.cpu.service / most.cpu.engines : 0;
    reportRow({QStringLiteral("the service's own CPU (HTTP, weather, hand-over) against its "
                              "engines'"),
               QStringLiteral("%1 s").arg(most.cpu.service, 0, 'f', 2),
               QStringLiteral("engines %1 s").arg(most.cpu.engines, 0, 'f', 2),
               QStringLiteral("%1 %").arg(share * 100, 0, 'f', 1),
               QStringLiteral("≤ %1 %").arg(kServiceShareTarget * 100, 0, 'f', 0), -1,
               share > 0 && share <= kServiceShareTarget,
               share <= kServiceShareTarget ? QString()
                                            : QStringLiteral("%1 % > %2 %")
                                                  .arg(share * 100, 0, 'f', 1)
                                                  .arg(kServiceShareTarget * 100, 0, 'f', 0)});
    bool failed = false;
    for (const Level& level : levels) {
        failed = failed || level.failures > 0;
    }
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int passes =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultPasses;
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");

    QTemporaryDir site;
    ForecastServer server(site.path());
    OpenMeteoFake fake;
    MonitorRecorder monitor;
    XSession x;
    OpenStreamFloor openStream;
    const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(10800).date();
    if (!server.isRunning() || !fake.isRunning() || !monitor.isRecording() || !x.isValid() ||
        !openStream.isOpen() ||
        !fake.setAnswer(QStringLiteral("v1/forecast"), answerBytes(openMeteoForecast(today, 16)))) {
        std::fprintf(stderr, "bench_service_sound: %s%s%s\n", qPrintable(server.errorString()),
                     qPrintable(fake.errorString()), qPrintable(monitor.errorString()));
        return 1;
    }

    // One service for all the variants, restarted on its first port for each.
    ForecastService service;
    // The voice of the service's next start: espeak-ng's, or RHVoice's Aleksandr.
    const RhvoiceData rhvoice = fetchedRhvoice();
    const auto useVoice = [&](const QString& voice) {
        return writeVoiceSettings(service.settingsFile(), rhvoice, voice);
    };
    if (!useVoice(QStringLiteral("eSpeak")) ||
        !service.start({QStringLiteral("--weather-address"), QString::fromStdString(fake.base()),
                        QStringLiteral("--mp3-memory"), QStringLiteral("0")})) {
        std::fprintf(stderr, "bench_service_sound: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    const QString port = QString::number(service.port());
    const std::string url = service.url(kPlace).toStdString();
    // The static file is the service's own forecast, so that only the way it comes differs.
    if (!download(url, site.filePath(QStringLiteral("forecast.mp3")))) {
        std::fprintf(stderr, "bench_service_sound: cannot fetch the service's forecast\n");
        return 1;
    }
    const auto restart = [&](const std::string& weather, const QString& memory,
                             const QString& voice = QStringLiteral("eSpeak")) {
        service.stop();
        if (!useVoice(voice)) {
            return false;
        }
        return service.start({QStringLiteral("--port"), port, QStringLiteral("--weather-address"),
                              QString::fromStdString(weather), QStringLiteral("--mp3-memory"),
                              memory});
    };
    const auto emptyCache = [&] {
        return QDir(service.cacheHome() + QStringLiteral("/brisolt/forecasts")).removeRecursively();
    };
    const std::string slowWeather = fake.base(QStringLiteral("delay=0.1"));
    const QString none = QStringLiteral("0");

    std::vector<Variant> variants;
    variants.push_back({"static MP3 file from a loopback server",
                        server.url(QStringLiteral("forecast.mp3")),
                        [] { return true; },
                        {},
                        0});
    variants.push_back({"service, weather cached, spoken anew", url, [] { return true; }, {}, 0});
    variants.push_back({"service, cold (weather after 100 ms)", url, emptyCache, {}, 0});
    variants.push_back({"service, the MP3 already spoken", url, [] { return true; }, {}, 0});
    variants.push_back(
        {"open stream written at t0 (the floor)", {}, [] { return true; }, {}, 0, &openStream});
    if (rhvoice.skip.isEmpty()) {
        variants.push_back(
            {"service in RHVoice's Aleksandr, spoken anew", url, [] { return true; }, {}, 0});
    }
    // What each variant's service is; started before its program.
    const std::vector<std::function<bool()>> services{
        [] { return true; },
        [&] { return restart(fake.base(), none); },
        [&] { return restart(slowWeather, none); },
        [&] { return restart(fake.base(), QStringLiteral("32")); },
        [] { return true; },
        [&] { return restart(fake.base(), none, QStringLiteral("Aleksandr")); },
    };

    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
        for (std::size_t i = 0; i < variants.size() && ok; ++i) {
            if (!services[i]()) {
                std::fprintf(stderr, "bench_service_sound: %s\n",
                             qPrintable(service.errorString()));
                ok = false;
                break;
            }
            ok = measure(variants[i], monitor, x);
        }
    }
    std::printf("first loud sample after Enter, %d rounds each\n", passes * kRoundsPerPass);
    for (const Variant& variant : variants) {
        print(variant);
    }

    const double reference = median(variants[0].seconds);
    const double cached = median(variants[1].seconds);
    const double cold = median(variants[2].seconds);
    const double spoken = median(variants[3].seconds);
    const double floor = median(variants[4].seconds);
    const QString staticFile = QStringLiteral("static file ") + seconds(reference);
    reportRow(ratioRow(QStringLiteral("Enter → first sound through the service, weather cached"),
                       seconds(cached), staticFile, reference > 0 ? cached / reference : 0, 1.2,
                       -1));
    const double margin = cold - reference;
    reportRow({QStringLiteral("Enter → first sound through the service, cold (weather +100 ms)"),
               seconds(cold), staticFile, QStringLiteral("+") + seconds(margin),
               QStringLiteral("≤ +0.3 s"), -1, reference > 0 && margin <= 0.3,
               reference > 0 && margin > 0.3
                   ? QString::number(margin, 'f', 3) + QStringLiteral(" s > 0.3 s")
                   : QString()});
    const double above = cached - floor;
    reportRow(
        {QStringLiteral("Enter → first sound through the service, weather cached, above "
                        "the audio path's floor"),
         seconds(cached), QStringLiteral("open stream ") + seconds(floor),
         QStringLiteral("+") + seconds(above), QStringLiteral("≤ +") + seconds(kAboveFloorTarget),
         -1, !variants[4].seconds.empty() && above <= kAboveFloorTarget,
         above > kAboveFloorTarget
             ? QStringLiteral("%1 s > %2 s").arg(above, 0, 'f', 3).arg(kAboveFloorTarget, 0, 'f', 3)
             : QString()});
    reportRow({QStringLiteral("Enter → first sound through the service, MP3 already spoken"),
               seconds(spoken),
               staticFile,
               reference > 0 ? QString::number(spoken / reference, 'f', 2) + QStringLiteral(" ×")
                             : QStringLiteral("-"),
               QStringLiteral("(reported)"),
               -1,
               true,
               {}});
    const QString rhvoiceRow =
        QStringLiteral("Enter → first sound in RHVoice (Aleksandr), spoken anew");
    if (!rhvoice.skip.isEmpty()) {
        reportRow({rhvoiceRow, QStringLiteral("-"), staticFile, QStringLiteral("-"),
                   QStringLiteral("≤ +0.15 s"), -1, true,
                   QStringLiteral("not measured: ") + rhvoice.skip});
    } else if (service.log().contains(QStringLiteral("could not speak"))) {
        std::fprintf(stderr, "bench_service_sound: RHVoice did not speak: %s\n",
                     qPrintable(service.log().right(400)));
        ok = false;
    } else {
        const double inRhvoice = median(variants[5].seconds);
        const double over = inRhvoice - reference;
        reportRow({rhvoiceRow, seconds(inRhvoice),
                   staticFile + QStringLiteral("; espeak-ng ") + seconds(cached),
                   (over >= 0 ? QStringLiteral("+") : QString()) + seconds(over),
                   QStringLiteral("≤ +0.15 s"), -1, reference > 0 && over <= 0.15,
                   reference > 0 && over > 0.15
                       ? QString::number(over, 'f', 3) + QStringLiteral(" s > 0.15 s")
                       : QString()});
    }

    // Many clients at once, on a service that keeps no MP3.
    ok = restart(fake.base(), none) && measureConcurrency(service.port(), service.pid()) && ok;
    service.stop();
    return ok ? 0 : 1;
}
