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
#include <optional>
#include <vector>

#include "running_program.h"
#include "support/forecast_server.h"
#include "support/forecast_service.h"
#include "support/monitor_recorder.h"
#include "support/open_meteo_fake.h"
#include "support/rhvoice_data.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultPasses = 3;
constexpr int kRoundsPerPass = 3;
const QString kPlace = QStringLiteral("55.7558,37.6173/0.mp3");

struct Variant {
    const char* name;
    std::string url;
    std::function<bool()> prepare;  // before each round, outside the measured time
    std::vector<double> seconds;
    int misses = 0;
};

bool measure(Variant& variant, const MonitorRecorder& monitor, XSession& x) {
    if (!measureFirstSounds(x, monitor, variant.url, kRoundsPerPass, variant.seconds,
                            variant.misses, variant.prepare)) {
        std::fprintf(stderr, "bench_service_sound: %s: not measured\n", variant.name);
        return false;
    }
    return true;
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
    const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(10800).date();
    if (!server.isRunning() || !fake.isRunning() || !monitor.isRecording() || !x.isValid() ||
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
    service.stop();
    std::printf("first loud sample after Enter, %d rounds each\n", passes * kRoundsPerPass);
    for (const Variant& variant : variants) {
        print(variant);
    }

    const double reference = median(variants[0].seconds);
    const double cached = median(variants[1].seconds);
    const double cold = median(variants[2].seconds);
    const double spoken = median(variants[3].seconds);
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
        const double inRhvoice = median(variants[4].seconds);
        const double over = inRhvoice - reference;
        reportRow({rhvoiceRow, seconds(inRhvoice),
                   staticFile + QStringLiteral("; espeak-ng ") + seconds(cached),
                   (over >= 0 ? QStringLiteral("+") : QString()) + seconds(over),
                   QStringLiteral("≤ +0.15 s"), -1, reference > 0 && over <= 0.15,
                   reference > 0 && over > 0.15
                       ? QString::number(over, 'f', 3) + QStringLiteral(" s > 0.15 s")
                       : QString()});
    }
    return ok ? 0 : 1;
}
