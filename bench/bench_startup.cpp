// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: process start to the main window viewable on the X server, with a large catalogue and
// a remembered country and locality, against a bare Qt window with one empty list. Also with no
// catalogue at all, which shows the fixed cost.
//   Run inside scripts/session:  bench_startup [ROUNDS]
// BRISOLT_BENCH_OTHER_PROGRAM=PATH adds another build of the program, for a before and after.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 9;
constexpr int kCountries = 250;
constexpr int kLocalities = 60000;
constexpr int kLargeCountry = 125;  // its index in the sorted list, too
constexpr int kLargeLocalities = 20000;

QString countryName(int index) {
    return QStringLiteral("Страна %1").arg(index, 3, 10, QLatin1Char('0'));
}

bool writeCatalogue(const QString& folder) {
    const QString data = folder + QStringLiteral("/data");
    const int others = kLocalities - kLargeLocalities;
    int written = 0;
    for (int country = 0; country < kCountries; ++country) {
        const QString path = data + QLatin1Char('/') + countryName(country);
        if (!QDir().mkpath(path)) {
            return false;
        }
        int count = kLargeLocalities;
        if (country != kLargeCountry) {
            // The other countries share the rest evenly, the first ones one more each.
            const int rank = country < kLargeCountry ? country : country - 1;
            count = others / (kCountries - 1) + (rank < others % (kCountries - 1) ? 1 : 0);
        }
        const std::string prefix = path.toStdString() + "/Населённый пункт ";
        for (int i = 0; i < count; ++i) {
            std::ofstream file(prefix + std::to_string(100000 + i * 7919 % 900000) + ".m3u");
            file << "http://127.0.0.1:9/forecast.mp3\n";
            if (!file) {
                return false;
            }
        }
        written += count;
    }
    std::ofstream settings((data + QStringLiteral("/setings.ini")).toStdString());
    settings << "[FORM1]\nlistbox1ItemIndex=" << kLargeCountry
             << "\nlistbox2ItemIndex=" << kLargeLocalities / 2 << "\n";
    return written == kLocalities && settings.good();
}

struct Candidate {
    const char* name;
    QString program;
    QString folder;
    std::vector<double> seconds;
    qint64 peakKb = -1;
};

// One start: the seconds until the window was viewable, or nothing.
std::optional<double> startOnce(XSession& x, Candidate& candidate) {
    QProcess process;
    process.setWorkingDirectory(candidate.folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    x.drain();
    const Clock::time_point started = Clock::now();
    process.start(candidate.program, {});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_startup: %s did not start\n", qPrintable(candidate.program));
        return std::nullopt;
    }
    const std::optional<XSession::Mapped> mapped = x.waitForMapped(process.processId(), 30s);
    QThread::msleep(300);  // the first paint, which the peak should include
    candidate.peakKb = std::max(candidate.peakKb, peakRssKb(process.processId()));
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!mapped) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(mapped->time - started).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRounds;
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");

    XSession x;
    QTemporaryDir large;
    QTemporaryDir empty;
    if (!x.isValid() || !large.isValid() || !empty.isValid() || !writeCatalogue(large.path())) {
        std::fprintf(stderr, "bench_startup: no X server or no catalogue\n");
        return 1;
    }
    const QString ours = QStringLiteral(BRISOLT_BINARY_DIR "/brisolt");
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window");
    std::vector<Candidate> candidates = {
        {"brisolt, large catalogue", ours, large.path(), {}, -1},
        {"bare Qt window", bare, empty.path(), {}, -1},
        {"brisolt, no catalogue", ours, empty.path(), {}, -1},
    };
    // Another build of the program, to compare a change side by side with what came before.
    const QString other = qEnvironmentVariable("BRISOLT_BENCH_OTHER_PROGRAM");
    if (!other.isEmpty()) {
        candidates.push_back({"other build, large catalogue", other, large.path(), {}, -1});
    }

    // The first round fills the caches (GStreamer's registry, fonts) and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (Candidate& candidate : candidates) {
            const std::optional<double> time = startOnce(x, candidate);
            if (!time) {
                std::fprintf(stderr, "bench_startup: %s never showed its window\n", candidate.name);
                return 1;
            }
            if (round > 0) {
                candidate.seconds.push_back(*time);
            }
        }
    }

    std::printf("process start to the main window viewable, median of %d rounds\n", rounds);
    for (const Candidate& candidate : candidates) {
        std::printf("  %-28s %s (min %.3f, max %.3f), peak RSS %.1f MiB\n", candidate.name,
                    qPrintable(seconds(median(candidate.seconds))),
                    *std::min_element(candidate.seconds.begin(), candidate.seconds.end()),
                    *std::max_element(candidate.seconds.begin(), candidate.seconds.end()),
                    static_cast<double>(candidate.peakKb) / 1024);
    }
    const double reference = median(candidates[1].seconds);
    reportRow(ratioRow(QStringLiteral("start-up, 250 countries / 60,000 localities, restored"),
                       seconds(median(candidates[0].seconds)),
                       QStringLiteral("bare Qt window ") + seconds(reference),
                       median(candidates[0].seconds) / reference, 1.15, candidates[0].peakKb));
    TableRow fixed =
        ratioRow(QStringLiteral("start-up, no catalogue (the fixed cost)"),
                 seconds(median(candidates[2].seconds)),
                 QStringLiteral("bare Qt window ") + seconds(reference),
                 median(candidates[2].seconds) / reference, 1.15, candidates[2].peakKb);
    reportRow(fixed);
    return 0;
}
