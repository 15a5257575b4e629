// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: process start to the main window viewable on the X server, against the floor window
// (a plain Qt program with our window's widgets, menus, font and texts, nothing else): with no
// catalogue, which shows the fixed cost, with 250 countries of 240 localities each and a
// remembered country and locality, and with a remembered country of 1,000 to 200,000. For the
// history also against a bare Qt window with one empty list, and with a catalogue of 60,000
// localities whose remembered country holds 20,000.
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 9;

// A catalogue of countries, all with the same number of localities but one, the remembered.
struct CatalogueShape {
    int countries;
    int localities;         // in all
    int rememberedCountry;  // its index in the sorted list, too
    int rememberedLocalities;
};
constexpr CatalogueShape kEven{250, 250 * 240, 125, 240};
constexpr CatalogueShape kOneLarge{250, 60000, 125, 20000};
// The remembered country growing, the 249 others of 10 localities each.
constexpr int kOthers = 249 * 10;
constexpr CatalogueShape kGrowing[] = {
    {250, 1000 + kOthers, 125, 1000},
    {250, 10000 + kOthers, 125, 10000},
    {250, 60000 + kOthers, 125, 60000},
    {250, 200000 + kOthers, 125, 200000},
};
constexpr double kLargestTarget = 1.5;  // the window with 200,000 localities to list

QString countryName(int index) {
    return QStringLiteral("Страна %1").arg(index, 3, 10, QLatin1Char('0'));
}

bool writeCatalogue(const QString& folder, const CatalogueShape& shape) {
    const QString data = folder + QStringLiteral("/data");
    const int others = shape.localities - shape.rememberedLocalities;
    int written = 0;
    for (int country = 0; country < shape.countries; ++country) {
        const QString path = data + QLatin1Char('/') + countryName(country);
        if (!QDir().mkpath(path)) {
            return false;
        }
        int count = shape.rememberedLocalities;
        if (country != shape.rememberedCountry) {
            // The other countries share the rest evenly, the first ones one more each.
            const int rank = country < shape.rememberedCountry ? country : country - 1;
            count =
                others / (shape.countries - 1) + (rank < others % (shape.countries - 1) ? 1 : 0);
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
    settings << "[FORM1]\nlistbox1ItemIndex=" << shape.rememberedCountry
             << "\nlistbox2ItemIndex=" << shape.rememberedLocalities / 2 << "\n";
    return written == shape.localities && settings.good();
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
    QTemporaryDir even;
    QTemporaryDir large;
    QTemporaryDir empty;
    if (!x.isValid() || !even.isValid() || !large.isValid() || !empty.isValid() ||
        !writeCatalogue(even.path(), kEven) || !writeCatalogue(large.path(), kOneLarge)) {
        std::fprintf(stderr, "bench_startup: no X server or no catalogue\n");
        return 1;
    }
    std::vector<std::unique_ptr<QTemporaryDir>> growing;
    for (const CatalogueShape& shape : kGrowing) {
        growing.push_back(std::make_unique<QTemporaryDir>());
        if (!growing.back()->isValid() || !writeCatalogue(growing.back()->path(), shape)) {
            std::fprintf(stderr, "bench_startup: cannot write a catalogue of %d\n",
                         shape.rememberedLocalities);
            return 1;
        }
    }
    const QString ours = QStringLiteral(BRISOLT_BINARY_DIR "/brisolt");
    const QString here = QCoreApplication::applicationDirPath();
    enum { kOursEven, kFloor, kOursEmpty, kBare, kOursLarge };
    std::vector<Candidate> candidates = {
        {"brisolt, 250 × 240, remembered", ours, even.path(), {}, -1},
        {"floor window", here + QStringLiteral("/floor_window"), empty.path(), {}, -1},
        {"brisolt, no catalogue", ours, empty.path(), {}, -1},
        {"bare Qt window", here + QStringLiteral("/bare_window"), empty.path(), {}, -1},
        {"brisolt, 60,000, 20,000 remembered", ours, large.path(), {}, -1},
    };
    const std::size_t firstGrowing = candidates.size();
    static const char* const kGrowingNames[] = {"1,000", "10,000", "60,000", "200,000"};
    static const char* const kGrowingCandidates[] = {
        "brisolt, 1,000 remembered", "brisolt, 10,000 remembered", "brisolt, 60,000 remembered",
        "brisolt, 200,000 remembered"};
    for (std::size_t i = 0; i < growing.size(); ++i) {
        candidates.push_back({kGrowingCandidates[i], ours, growing[i]->path(), {}, -1});
    }
    // Another build of the program, to compare a change side by side with what came before.
    const QString other = qEnvironmentVariable("BRISOLT_BENCH_OTHER_PROGRAM");
    if (!other.isEmpty()) {
        candidates.push_back({"other build, no catalogue", other, empty.path(), {}, -1});
        candidates.push_back({"other build, 250 × 240", other, even.path(), {}, -1});
    }

    // The first round fills the caches (GStreamer's registry, fonts) and is not counted. Rounds
    // take the candidates in turn, so that a slow moment of the machine hits all alike.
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
        std::printf("  %-36s %s (min %.3f, max %.3f), peak RSS %.1f MiB\n", candidate.name,
                    qPrintable(seconds(median(candidate.seconds))),
                    *std::min_element(candidate.seconds.begin(), candidate.seconds.end()),
                    *std::max_element(candidate.seconds.begin(), candidate.seconds.end()),
                    static_cast<double>(candidate.peakKb) / 1024);
    }
    const auto timeOf = [&](int which) { return median(candidates[which].seconds); };
    const QString floor = QStringLiteral("floor window ") + seconds(timeOf(kFloor));
    const QString bare = QStringLiteral("bare Qt window ") + seconds(timeOf(kBare));
    reportRow(ratioRow(QStringLiteral("start-up, no catalogue"), seconds(timeOf(kOursEmpty)), floor,
                       timeOf(kOursEmpty) / timeOf(kFloor), 1.15, candidates[kOursEmpty].peakKb));
    reportRow(
        ratioRow(QStringLiteral("start-up, 250 countries × 240 localities, remembered selection"),
                 seconds(timeOf(kOursEven)), floor, timeOf(kOursEven) / timeOf(kFloor), 1.3,
                 candidates[kOursEven].peakKb));
    // The rows of before, against the bare window, for the history.
    reportRow(reportedRow(QStringLiteral("start-up, no catalogue, against a bare window"),
                          seconds(timeOf(kOursEmpty)), bare, timeOf(kOursEmpty) / timeOf(kBare),
                          candidates[kOursEmpty].peakKb));
    reportRow(reportedRow(
        QStringLiteral("start-up, 250 countries / 60,000 localities, 20,000 remembered"),
        seconds(timeOf(kOursLarge)), bare, timeOf(kOursLarge) / timeOf(kBare),
        candidates[kOursLarge].peakKb));
    for (std::size_t i = 0; i < growing.size(); ++i) {
        const int which = static_cast<int>(firstGrowing + i);
        const QString what = QStringLiteral("start-up, remembered country of %1 localities")
                                 .arg(QString::fromLatin1(kGrowingNames[i]));
        const double ratio = timeOf(which) / timeOf(kFloor);
        reportRow(i + 1 == growing.size() ? ratioRow(what, seconds(timeOf(which)), floor, ratio,
                                                     kLargestTarget, candidates[which].peakKb)
                                          : reportedRow(what, seconds(timeOf(which)), floor, ratio,
                                                        candidates[which].peakKb));
    }
    reportRow(reportedRow(QStringLiteral("start-up, the floor window against a bare window"),
                          seconds(timeOf(kFloor)), bare, timeOf(kFloor) / timeOf(kBare),
                          candidates[kFloor].peakKb));
    return 0;
}
