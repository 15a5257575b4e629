// Time from a forecast request to its first loud sample on the null sink's monitor: our player
// against command-line players on the same loopback URL and the same sink. Run inside
// scripts/session:  bench_first_sound [ROUNDS]
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "forecast/forecast_player.h"
#include "support/forecast_fixtures.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 7;
constexpr auto kHearWithin = 10s;

struct Candidate {
    QString name;
    // Starts the request; the returned function ends it again.
    std::function<std::function<void()>(const std::string& url)> request;
    std::vector<double> seconds;
    int misses = 0;
};

Candidate peer(const QString& program, const QStringList& arguments) {
    return {program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')),
            [program, arguments](const std::string& url) -> std::function<void()> {
                auto process = std::make_shared<QProcess>();
                process->setStandardOutputFile(QProcess::nullDevice());
                process->setStandardErrorFile(QProcess::nullDevice());
                process->start(program, arguments + QStringList{QString::fromStdString(url)});
                return [process] {
                    process->kill();
                    process->waitForFinished(5000);
                };
            },
            {},
            0};
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRounds;

    QTemporaryDir site;
    const QString fixture = forecastMp3(QStringLiteral("Завтра в Москве солнечно, плюс двадцать."));
    if (!site.isValid() || fixture.isEmpty() ||
        !QFile::copy(fixture, site.filePath(QStringLiteral("forecast.mp3")))) {
        std::fprintf(stderr, "bench_first_sound: cannot make the forecast\n");
        return 1;
    }
    ForecastServer server(site.path());
    MonitorRecorder monitor;
    if (!server.isRunning() || !monitor.isRecording()) {
        std::fprintf(stderr, "bench_first_sound: %s%s\n", qPrintable(server.errorString()),
                     qPrintable(monitor.errorString()));
        return 1;
    }
    const std::string url = server.url(QStringLiteral("forecast.mp3"));

    forecast::ForecastPlayer player;
    if (!player.OpenAudioDevice()) {
        std::fprintf(stderr, "bench_first_sound: no audio device\n");
        return 1;
    }
    std::vector<Candidate> candidates;
    candidates.push_back({QStringLiteral("brisolt ForecastPlayer::PlayStream"),
                          [&player](const std::string& address) -> std::function<void()> {
                              player.PlayStream(address);
                              return [&player] { player.PauseStream(); };
                          },
                          {},
                          0});
    candidates.push_back(
        peer(QStringLiteral("gst-play-1.0"), {QStringLiteral("--no-interactive")}));
    candidates.push_back(
        peer(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--no-video")}));
    candidates.push_back(
        peer(QStringLiteral("ffplay"), {QStringLiteral("-nodisp"), QStringLiteral("-autoexit"),
                                        QStringLiteral("-loglevel"), QStringLiteral("quiet")}));

    // Rounds take the candidates in turn, so that a slow moment of the machine hits all alike.
    for (int round = 0; round < rounds; ++round) {
        for (Candidate& candidate : candidates) {
            if (!monitor.waitForSilence(300ms, 15s)) {
                std::fprintf(stderr, "bench_first_sound: the monitor never fell silent\n");
                return 1;
            }
            const Clock::time_point asked = Clock::now();
            const std::function<void()> stop = candidate.request(url);
            const std::optional<Clock::time_point> heard =
                monitor.firstLoudAfter(asked, kHearWithin);
            stop();
            if (heard) {
                candidate.seconds.push_back(std::chrono::duration<double>(*heard - asked).count());
            } else {
                ++candidate.misses;
            }
        }
    }
    player.ReleaseAudioDevice();

    std::printf("first loud sample after the request, %d rounds, loopback MP3 (%s)\n", rounds,
                url.c_str());
    double bestPeer = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        const double m = median(c.seconds);
        std::printf("  %-45s median %.3f s  min %.3f s  max %.3f s  missed %d\n",
                    qPrintable(c.name), m,
                    c.seconds.empty() ? 0 : *std::min_element(c.seconds.begin(), c.seconds.end()),
                    c.seconds.empty() ? 0 : *std::max_element(c.seconds.begin(), c.seconds.end()),
                    c.misses);
        if (i > 0 && !c.seconds.empty() && (bestPeer == 0 || m < bestPeer)) {
            bestPeer = m;
        }
    }
    const double ours = median(candidates.front().seconds);
    if (bestPeer > 0 && ours > 0) {
        std::printf("ours / best peer: %.2f\n", ours / bestPeer);
    }
    return candidates.front().seconds.empty() ? 1 : 0;
}
