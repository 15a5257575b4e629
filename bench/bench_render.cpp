// SPDX-License-Identifier: GPL-3.0-or-later
// A community's render: brisolt-forecasts render of the world catalogue (libgweather's cities,
// made by brisolt-catalogue make), the weather from the fake Open-Meteo (its share told apart),
// against the pipe a community would script, espeak-ng | lame, on a sample of the same texts on
// the same cores; a second render with the same weather against the first; what the files take
// and how fast nginx serves them; and the first sound of a forecast through nginx's proxy_cache
// in front of the live service against the live service's own answer from memory, with the real
// program's window (Enter to the first loud sample on the null sink's monitor).
//   Run inside scripts/session, on the cores it is to measure:
//     taskset -c 9-14 scripts/session build-bench/bench/bench_render [PASSES]
#include <sched.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "running_program.h"
#include "support/fixture_files.h"
#include "support/forecast_service.h"
#include "support/loopback_get.h"
#include "support/monitor_recorder.h"
#include "support/nginx_server.h"
#include "support/open_meteo_fake.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultPasses = 3;
// Each pass measures every variant this many times in a row before the next variant's turn, so the
// default 3 passes give 9 rounds for each.
constexpr int kRoundsPerPass = 3;
constexpr int kPeerTexts = 300;  // spoken by the peer, spread over the whole catalogue
constexpr int kServedRequests = 2000;
constexpr int kServingClients = 8;
// Upper bounds: the first render's wall time in minutes, then two ratios. The second render may
// take at most a tenth of the first (60 s against 600 s), and the median through nginx's cache at
// most 1.10 of the live service's median.
constexpr double kTargetMinutes = 10;
constexpr double kSecondTarget = 0.10;
constexpr double kCacheTarget = 1.10;

// Counts the cores in this process's affinity mask, not those of the machine, so a run under
// taskset -c 9-14 gets 6. The per-core figures and the number of peer runners both rest on it. If
// the mask can't be read, the count falls to 1.
unsigned usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

// User and system time of children that have ended and been waited for; one still running adds
// nothing yet. The total only grows, so callers take the difference of two readings, and any other
// child reaped between them is counted too.
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The resident memory of a process and its children, in KiB.
qint64 treeRssKb(qint64 root) {
    // A negative reading counts as nothing here and for the children below, so a process that ends
    // between the listing and the reading can't lower the sum.
    qint64 total = std::max<qint64>(0, rssKb(root));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = contentOf(QStringLiteral("/proc/%1/stat").arg(entry));
        // The command name in a stat line stands in brackets and may itself hold spaces or
        // brackets, so the fields are counted from the last one. In "812 (a) b) S 640 …" the text
        // after it is "S 640 …", whose second field, 640, is the parent's number. Entries of /proc
        // with no such line give no bracket and are passed over. Direct children are added, not
        // their own children.
        const qsizetype close = stat.lastIndexOf(')');
        if (close > 0 && stat.mid(close + 2).split(' ').value(1).toLongLong() == root) {
            total += std::max<qint64>(0, rssKb(entry.toLongLong()));
        }
    }
    return total;
}

// The result of one run. It starts as a failure with zero figures, so an early return from
// render() already reads as failed.
struct Render {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double weatherSeconds = 0;  // the render's own count of the time its requests took
    qint64 peakKb = 0;
    QString summary;
};

// Runs the program to its end and measures it from outside: wall time by a timer, CPU by the
// difference of two childCpuSeconds() readings, memory by sampling. The time spent waiting for
// weather can't be seen from outside and is read out of the printed summary.
Render render(const QStringList& arguments) {
    Render result;
    QProcess process;
    // The summary is parsed and printed from standard output, so error messages must not mix into
    // it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const double cpuBefore = childCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(ForecastService::program(), QStringList{QStringLiteral("render")} + arguments);
    if (!process.waitForStarted(10000)) {
        return result;
    }
    // Each wait that times out after 100 ms is a chance to sample the memory. The peak is
    // therefore the highest sample, and a shorter spike can be missed; a run that ends within the
    // first wait leaves it at 0. The loop sets no limit on how long a render may take.
    while (!process.waitForFinished(100)) {
        result.peakKb = std::max(result.peakKb, treeRssKb(process.processId()));
    }
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Read only after the wait has succeeded: until the child is reaped, its CPU time is missing
    // from the total.
    result.cpuSeconds = childCpuSeconds() - cpuBefore;
    result.summary = QString::fromUtf8(process.readAllStandardOutput());
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const auto waited =
        QRegularExpression(QStringLiteral("ответов ждали ([0-9,]+) с")).match(result.summary);
    result.weatherSeconds = waited.captured(1).replace(u',', u'.').toDouble();
    if (!result.ok) {
        std::fprintf(stderr, "bench_render: the render failed: %s%s\n", qPrintable(result.summary),
                     qPrintable(QString::fromUtf8(process.readAllStandardError())));
    }
    return result;
}

// Each place's own weather, so that the texts differ from place to place as real ones do:
// temperatures shifted and the days' kinds of weather turned by the place's number.
bool serveWorldWeather(const OpenMeteoFake& fake, const QString& catalogue, const QDate& today) {
    const QJsonObject base = openMeteoForecast(today, 16);
    int number = 0;
    QDirIterator it(catalogue, {QStringLiteral("*.m3u")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString address = QString::fromUtf8(contentOf(it.next())).trimmed();
        // The place is the last but one part of the address in the playlist: an address ending in
        // /a/0.mp3 gives "a". The fake's answer is filed under that name.
        const QString place = address.section(u'/', -2, -2);
        QJsonObject answer = base;
        QJsonObject daily = answer.value(QStringLiteral("daily")).toObject();
        QJsonArray codes = daily.value(QStringLiteral("weather_code")).toArray();
        QJsonArray highs = daily.value(QStringLiteral("temperature_2m_max")).toArray();
        QJsonArray lows = daily.value(QStringLiteral("temperature_2m_min")).toArray();
        for (qsizetype i = 0; i < codes.size(); ++i) {
            codes[i] = codes.at((i + number) % codes.size());
            // The shift runs from -18 to +18 degrees and repeats after 37 places: place 40 gives
            // 40 % 37 - 18 = -15. Highs and lows move together, so the gap between them on a day
            // stays as it was. The loop is bounded by the codes, so both arrays need at least as
            // many entries.
            highs[i] = highs.at(i).toDouble() + (number % 37) - 18;
            lows[i] = lows.at(i).toDouble() + (number % 37) - 18;
        }
        // The objects and arrays taken out above are copies, so each has to be put back: the
        // arrays into daily, then daily into the answer.
        daily.insert(QStringLiteral("weather_code"), codes);
        daily.insert(QStringLiteral("temperature_2m_max"), highs);
        daily.insert(QStringLiteral("temperature_2m_min"), lows);
        answer.insert(QStringLiteral("daily"), daily);
        if (!fake.setPlaceAnswer(QStringLiteral("v1/forecast"), place, answerBytes(answer))) {
            return false;
        }
        ++number;
    }
    // A catalogue without playlists is a failure too, since there would be nothing to render.
    return number > 0;
}

struct Files {
    qint64 mp3 = 0;
    qint64 mp3Bytes = 0;
    qint64 txt = 0;
    qint64 txtBytes = 0;
    QStringList texts;  // the .txt files, in a stable order
};

// Walks the whole output tree and sorts files by suffix; files of other kinds are ignored.
Files filesOf(const QString& out) {
    Files files;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.suffix() == QStringLiteral("mp3")) {
            ++files.mp3;
            files.mp3Bytes += info.size();
        } else if (info.suffix() == QStringLiteral("txt")) {
            ++files.txt;
            files.txtBytes += info.size();
            files.texts.append(info.filePath());
        }
    }
    // The directory walk promises no order. Sorting makes the peer's sample, and the place whose
    // first sound is measured, the same for the same set of files.
    files.texts.sort();
    return files;
}

// espeak-ng | lame for each text, as many at once as there are cores; the seconds it took.
double peerSeconds(const QStringList& texts, const QString& folder, unsigned cores) {
    std::atomic<int> next{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> runners;
    runners.reserve(cores);
    for (unsigned i = 0; i < cores; ++i) {
        runners.emplace_back([&] {
            // The shared counter hands each index to exactly one runner, and a runner that draws
            // one past the end stops. Long texts thus don't hold up a fixed share of the others.
            for (int k = next++; k < texts.size(); k = next++) {
                QProcess pipe;
                // After the script, sh takes its arguments as $0, $1 and $2: the word sh, the text
                // and the MP3 to write. The paths never become part of the script, so spaces in
                // them do no harm.
                pipe.start(
                    QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("espeak-ng -v ru -s 150 --stdout -f \"$1\" | lame "
                                    "--quiet -t -b 64 -m m --resample 22.05 -q 7 - \"$2\""),
                     QStringLiteral("sh"), texts.at(k), folder + QStringLiteral("/%1.mp3").arg(k)});
                pipe.waitForFinished(60000);
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// GETs of the rendered MP3s from nginx by several clients at once: requests a second and MB a
// second.
std::pair<double, double> servingRate(quint16 port, const QStringList& paths) {
    std::atomic<int> next{0};
    std::atomic<qint64> bytes{0};
    std::atomic<int> failed{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> clients;
    clients.reserve(kServingClients);
    for (int i = 0; i < kServingClients; ++i) {
        clients.emplace_back([&] {
            for (int k = next++; k < kServedRequests; k = next++) {
                const LoopbackAnswer answer =
                    loopbackGet(port, paths.at(k % paths.size()).toUtf8());
                bytes += answer.body.size();
                failed += answer.status == 200 ? 0 : 1;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (failed > 0) {
        std::fprintf(stderr, "bench_render: %d requests to nginx failed\n", failed.load());
    }
    // Failed requests stay in the rate and are reported apart on stderr. The bytes are those of
    // the bodies, and a megabyte is 1e6 of them.
    return {kServedRequests / seconds, static_cast<double>(bytes) / seconds / 1e6};
}

// One address to measure; its seconds and misses gather over all the passes.
struct Variant {
    const char* name;
    std::string url;
    std::vector<double> seconds;
    int misses = 0;
};

// Fractions of a second are cut off, not rounded: 754.9 becomes "12 min 34 s".
QString minutes(double value) {
    return QStringLiteral("%1 min %2 s")
        .arg(static_cast<int>(value) / 60)
        .arg(static_cast<int>(value) % 60);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int passes =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultPasses;
    // Set before any child is started, since children inherit the environment; render() looks for
    // Russian words in the summary.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    const unsigned cores = usableCores();
    if (!QFileInfo::exists(QStringLiteral("/usr/share/libgweather-4/Locations.xml"))) {
        std::puts("bench_render: libgweather-4-common is not installed");
        return 1;
    }

    QTemporaryDir work;
    const QString catalogue = work.filePath(QStringLiteral("data"));
    const QString out = work.filePath(QStringLiteral("out"));
    QProcess maker;
    maker.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt-catalogue"),
                {QStringLiteral("make"), QStringLiteral("--catalogue"), catalogue});
    OpenMeteoFake fake;
    // The date at UTC+3, not the machine's own: at 22:30 UTC it is already the next day.
    const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(10800).date();
    // The order of these conditions matters: the catalogue must be complete before
    // serveWorldWeather() reads its playlists. The general answer is set first, then one for each
    // place.
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0 || !fake.isRunning() ||
        !fake.setAnswer(QStringLiteral("v1/forecast"), answerBytes(openMeteoForecast(today, 16))) ||
        !serveWorldWeather(fake, catalogue, today)) {
        std::fprintf(stderr, "bench_render: no world catalogue or no fake weather: %s\n",
                     qPrintable(fake.errorString()));
        return 1;
    }

    // A self-hosted server's pace: the free tier's limits would stretch the weather to 7 minutes
    // of waiting, which is counted apart (the summary's calls).
    const QStringList arguments{QStringLiteral("--catalogue"),
                                catalogue,
                                QStringLiteral("--out"),
                                out,
                                QStringLiteral("--weather-address"),
                                QString::fromStdString(fake.base()),
                                QStringLiteral("--calls-per-minute"),
                                QStringLiteral("0"),
                                QStringLiteral("--calls-per-hour"),
                                QStringLiteral("0"),
                                QStringLiteral("--base-address"),
                                QStringLiteral("http://127.0.0.1:8080")};
    // Both runs share the catalogue, the weather and the output folder, so the second finds
    // everything the first has written.
    const Render first = render(arguments);
    const Render second = render(arguments);
    if (!first.ok || !second.ok) {
        return 1;
    }
    std::printf("%s", qPrintable(first.summary.section(u'\n', 0, 2) + u'\n'));
    const Files files = filesOf(out);
    const qint64 places = files.mp3 / 6;
    // The wait for weather is taken out so that the per-core rate reflects the speaking and
    // encoding. With 36,000 files, 600 s of voicing and 6 cores, the rate below is 36000 / (600 ×
    // 6) × 3600 = 36,000 ranges an hour, or 6,000 places.
    const double voicing = first.seconds - first.weatherSeconds;
    std::printf(
        "first render: %.1f s on %u cores (weather %.1f s of it), CPU %.0f s, peak %lld "
        "MB; second: %.2f s\n",
        first.seconds, cores, first.weatherSeconds, first.cpuSeconds,
        static_cast<long long>(first.peakKb / 1024), second.seconds);
    std::printf("files: %lld MP3 (%.2f GB, %.0f KB each), %lld texts (%.1f MB); %lld places\n",
                static_cast<long long>(files.mp3), static_cast<double>(files.mp3Bytes) / 1e9,
                static_cast<double>(files.mp3Bytes) / static_cast<double>(files.mp3) / 1e3,
                static_cast<long long>(files.txt), static_cast<double>(files.txtBytes) / 1e6,
                static_cast<long long>(places));
    const double perCoreHour = static_cast<double>(files.mp3) / (voicing * cores) * 3600;
    std::printf(
        "voiced per core: %.0f ranges an hour (%.0f places of 6 ranges); %.1f ms of CPU "
        "a range\n",
        perCoreHour, perCoreHour / 6, first.cpuSeconds / static_cast<double>(files.mp3) * 1000);

    QStringList sample;
    for (int i = 0; i < kPeerTexts; ++i) {
        // Multiplying before dividing spreads the picks evenly: of 6,000 texts it takes numbers 0,
        // 20, 40 up to 5,980. With fewer than 300 texts some are picked more than once.
        sample.append(files.texts.at(static_cast<qsizetype>(i) * files.texts.size() / kPeerTexts));
    }
    QTemporaryDir peerFolder;
    // The sample's time is scaled up to the whole catalogue: 15 s for 300 texts is 0.05 s each, or
    // 1,800 s for 36,000 files.
    const double peer = peerSeconds(sample, peerFolder.path(), cores) /
                        static_cast<double>(sample.size()) * static_cast<double>(files.mp3);
    std::printf("espeak-ng | lame, %d of the texts on %u cores: %.1f s for all of them\n",
                kPeerTexts, cores, peer);

    // The verdict rests on the wall time against ten minutes, the weather included; the ratio to
    // the peer is only shown.
    reportRow({QStringLiteral("World catalogue rendered, %1 places × 6 ranges on %2 cores")
                   .arg(places)
                   .arg(cores),
               minutes(first.seconds), QStringLiteral("espeak-ng | lame ") + minutes(peer),
               QString::number(first.seconds / peer, 'f', 2) + QStringLiteral(" ×"),
               QStringLiteral("≤ 10 min"), first.peakKb, first.seconds <= kTargetMinutes * 60,
               first.seconds <= kTargetMinutes * 60 ? QString() : minutes(first.seconds)});
    reportRow(reportedRow(QStringLiteral("  of it, the weather from the fake (43 requests)"),
                          seconds(first.weatherSeconds), minutes(first.seconds),
                          first.weatherSeconds / first.seconds, -1));
    reportRow(ratioRow(QStringLiteral("Second render, the same weather: nothing written"),
                       seconds(second.seconds), minutes(first.seconds),
                       second.seconds / first.seconds, kSecondTarget, second.peakKb));

    // The first sound through nginx, against the live service's own answer from memory.
    MonitorRecorder monitor;
    XSession x;
    ForecastService service;
    if (!monitor.isRecording() || !x.isValid() ||
        !service.start(
            {QStringLiteral("--weather-address"), QString::fromStdString(fake.base())})) {
        std::fprintf(stderr, "bench_render: %s%s\n", qPrintable(monitor.errorString()),
                     qPrintable(service.errorString()));
        return 1;
    }
    // The site is given the service's port, so the service has to be started before nginx.
    NginxServer nginx(communitySite(out, service.port()));
    if (!nginx.isRunning()) {
        std::fprintf(stderr, "bench_render: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    // The texts lie in a folder named after their place, so the parent of the first one names the
    // place to listen to.
    const QString place = QFileInfo(files.texts.front()).dir().dirName();
    const QByteArray today0 = '/' + place.toUtf8() + "/0.mp3";
    // Spoken and kept by the service, and in nginx's cache.
    loopbackGet(service.port(), today0);
    loopbackGet(nginx.port(), "/live" + today0);
    if (loopbackGet(nginx.port(), "/live" + today0).header("X-Cache-Status") != "HIT") {
        std::fprintf(stderr, "bench_render: nginx's cache does not keep the forecast\n");
        return 1;
    }
    QStringList paths;
    for (const QString& text : files.texts) {
        // Each MP3's address is made from its text's: a/0.txt under the output folder becomes
        // /a/0.mp3. One that is missing would show among the failed requests.
        paths.append(u'/' + QDir(out).relativeFilePath(text).chopped(4) + QStringLiteral(".mp3"));
    }
    const auto [requests, megabytes] = servingRate(nginx.port(), paths);
    std::printf(
        "nginx: %.0f rendered MP3s a second (%.0f MB/s), %d clients, a new connection "
        "each\n",
        requests, megabytes, kServingClients);
    reportRow(reportedRow(
        QStringLiteral("nginx serving the rendered MP3s, %1 clients").arg(kServingClients),
        QStringLiteral("%1 /s").arg(requests, 0, 'f', 0),
        QStringLiteral("%1 MB/s").arg(megabytes, 0, 'f', 0), 0, -1));

    // The rows below pick these by position: 0 is the reference, 1 the cache, 2 the rendered file.
    // Keep the order when adding one.
    std::vector<Variant> variants;
    variants.push_back({"live service, the MP3 already spoken",
                        service.url(QString::fromUtf8(today0.mid(1))).toStdString(),
                        {},
                        0});
    variants.push_back(
        {"nginx proxy_cache in front of it (HIT)",
         nginx.url(QStringLiteral("/live") + QString::fromUtf8(today0)).toStdString(),
         {},
         0});
    variants.push_back(
        {"nginx, the rendered file", nginx.url(QString::fromUtf8(today0)).toStdString(), {}, 0});
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
        // The variants take turns within each pass, so a slow drift of the machine falls on all of
        // them and not on one. After the first failure, ok keeps every later measurement from
        // starting.
        for (Variant& variant : variants) {
            ok = ok && measureFirstSounds(x, monitor, variant.url, kRoundsPerPass, variant.seconds,
                                          variant.misses);
        }
    }
    std::printf("first loud sample after Enter, %d rounds each\n", passes * kRoundsPerPass);
    for (const Variant& variant : variants) {
        std::printf("  %-44s median %.3f s  missed %d\n", variant.name, median(variant.seconds),
                    variant.misses);
    }
    // The reference for both rows below; when it isn't above zero they show a ratio of 0 instead
    // of dividing by it.
    const double live = median(variants[0].seconds);
    const QString reference = QStringLiteral("live service ") + seconds(live);
    reportRow(ratioRow(QStringLiteral("Enter → first sound through nginx's proxy_cache"),
                       seconds(median(variants[1].seconds)), reference,
                       live > 0 ? median(variants[1].seconds) / live : 0, kCacheTarget, -1));
    reportRow(reportedRow(QStringLiteral("Enter → first sound of the rendered file from nginx"),
                          seconds(median(variants[2].seconds)), reference,
                          live > 0 ? median(variants[2].seconds) / live : 0, -1));
    // The exit code tells whether the sounds could be measured; a missed target shows in its row
    // and doesn't change it.
    return ok ? 0 : 1;
}
