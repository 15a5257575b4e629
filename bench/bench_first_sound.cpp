// SPDX-License-Identifier: GPL-3.0-or-later
// Enter -> first loud sample on the null sink's monitor: the real program's window, a key typed
// through XTEST, on loopback and on a slow link (0.15 s before the headers, then 16 KB/s). Against
// command-line players started on the same URL (process start included, as a user runs them) and
// against the floor: a minimal GStreamer pipeline of the same elements in this very process, and
// the audio path's own floor, an open stream to the sound server written at the request.
// The rows take the mean of the middle half of the rounds: the monitor dates sound on a 10 ms grid,
// which a median of a few rounds follows step by step.
//   Run inside scripts/session:  bench_first_sound [ROUNDS]
#include <gst/gst.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "open_stream_floor.h"
#include "running_program.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The first round after the start, then 20 later ones, whose middle mean the monitor's 10 ms grid
// does not decide.
constexpr int kDefaultRounds = 21;
// The first Enter after a start, over this many starts.
constexpr int kStarts = 10;
constexpr double kFirstAboveLaterTarget = 0.003;
constexpr std::uint32_t kKeyReturn = 0xff0d;
constexpr std::uint32_t kKeyF2 = 0xffbf;

struct Candidate {
    QString name;
    // Starts the request; the returned function ends it again.
    std::function<std::function<void()>(const std::string& url)> request;
    std::vector<double> seconds;
    int misses = 0;
};

Candidate peer(const QString& program, const QStringList& arguments) {
    return {program,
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

// The elements that the program's decoder ends up with for an MP3 over HTTP, linked by hand and
// started at once: no type finding, no preroll wait, the sink's own defaults.
Candidate floorPipeline() {
    return {QStringLiteral("in-process GStreamer pipeline"),
            [](const std::string& url) -> std::function<void()> {
                GError* error = nullptr;
                const std::string description =
                    "souphttpsrc location=\"" + url +
                    "\" ! mpegaudioparse ! mpg123audiodec ! audioconvert ! audioresample ! "
                    "pulsesink";
                GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
                if (pipeline == nullptr) {
                    std::fprintf(stderr, "bench_first_sound: %s\n", error->message);
                    g_clear_error(&error);
                    return [] {};
                }
                g_clear_error(&error);
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
                return [pipeline] {
                    gst_element_set_state(pipeline, GST_STATE_NULL);
                    gst_object_unref(pipeline);
                };
            },
            {},
            0};
}

struct Link {
    const char* name;
    QString path;
};

// The first Enter of each of count fresh starts of the program; empty when one never got going.
std::vector<double> firstEnters(const std::string& url, const MonitorRecorder& monitor, XSession& x,
                                int count) {
    std::vector<double> firsts;
    for (int start = 0; start < count; ++start) {
        RunningProgram program(x, url);
        if (!program.isReady() || !monitor.waitForSilence(300ms, 15s)) {
            return {};
        }
        const Clock::time_point asked = Clock::now();
        x.pressKey(kKeyReturn);
        const std::optional<Clock::time_point> heard =
            monitor.firstLoudAfter(asked - kMonitorLead, kHearWithin);
        x.pressKey(kKeyF2);
        if (!heard) {
            return {};
        }
        firsts.push_back(std::chrono::duration<double>(*heard - asked).count());
    }
    return firsts;
}

// Runs the rounds of one link; false when our program never got going.
bool measureLink(const Link& link, const ForecastServer& server, const MonitorRecorder& monitor,
                 XSession& x, OpenStreamFloor& openStream, int rounds) {
    const std::string url = server.url(link.path);
    std::optional<RunningProgram> program(std::in_place, x, url);
    if (!program->isReady()) {
        std::fprintf(stderr, "bench_first_sound: the program's window never had the focus\n");
        return false;
    }
    std::vector<Candidate> candidates;
    candidates.push_back({QStringLiteral("brisolt, Enter in its window"),
                          [&x](const std::string&) -> std::function<void()> {
                              x.pressKey(kKeyReturn);
                              return [&x] { x.pressKey(kKeyF2); };
                          },
                          {},
                          0});
    candidates.push_back(floorPipeline());
    candidates.push_back({QStringLiteral("open stream written at t0"),
                          [&openStream](const std::string&) -> std::function<void()> {
                              openStream.sound();
                              return [] {};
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
                return false;
            }
            const Clock::time_point asked = Clock::now();
            const std::function<void()> stop = candidate.request(url);
            const std::optional<Clock::time_point> heard =
                monitor.firstLoudAfter(asked - kMonitorLead, kHearWithin);
            stop();
            if (heard) {
                candidate.seconds.push_back(std::chrono::duration<double>(*heard - asked).count());
            } else {
                ++candidate.misses;
            }
        }
    }

    std::printf(
        "first loud sample after the request, %s, %d rounds"
        " (middle mean: the mean of the middle half)\n",
        link.name, rounds);
    double bestPeer = 0;
    QString bestName;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        const double m = middleMean(c.seconds);
        std::printf(
            "  %-32s middle mean %.4f s  median %.3f s  min %.3f s  max %.3f s  missed %d\n",
            qPrintable(c.name), m, median(c.seconds),
            c.seconds.empty() ? 0 : *std::min_element(c.seconds.begin(), c.seconds.end()),
            c.seconds.empty() ? 0 : *std::max_element(c.seconds.begin(), c.seconds.end()),
            c.misses);
        if (i > 2 && !c.seconds.empty() && (bestPeer == 0 || m < bestPeer)) {
            bestPeer = m;
            bestName = c.name;
        }
    }
    // The first request after the start is the one that a user most often makes; the later ones
    // find everything loaded. The floor's first round loads GStreamer's plugins into this process,
    // so only its later rounds count, too. The peers always start afresh.
    const auto later = [](const std::vector<double>& all) {
        return all.size() > 1 ? middleMean(std::vector<double>(all.begin() + 1, all.end()))
                              : middleMean(all);
    };
    const double ours = later(candidates[0].seconds);
    const double floor = later(candidates[1].seconds);
    const double openStreamTime = later(candidates[2].seconds);
    double first = candidates[0].seconds.empty() ? 0 : candidates[0].seconds.front();
    const double gstPlay = middleMean(candidates[3].seconds);
    const qint64 peak = peakRssKb(program->pid());
    program.reset();  // the fresh starts below are the only program
    const QString on = QString::fromUtf8(link.name);
    const bool loopback = on == QLatin1String("loopback");
    // On loopback the first Enter is the median over several starts: one start's first is a
    // single sample on the monitor's grid.
    QString firstHow = QStringLiteral("one start");
    if (loopback && !candidates[0].seconds.empty()) {
        std::vector<double> firsts = firstEnters(url, monitor, x, kStarts - 1);
        if (firsts.empty()) {
            std::fprintf(stderr, "bench_first_sound: a fresh start never played\n");
            return false;
        }
        firsts.push_back(first);
        std::printf("  first Enter of %d starts           median %.4f s  min %.3f s  max %.3f s\n",
                    kStarts, median(firsts), *std::min_element(firsts.begin(), firsts.end()),
                    *std::max_element(firsts.begin(), firsts.end()));
        first = median(firsts);
        firstHow = QStringLiteral("median of %1 starts").arg(kStarts);
    }
    const QString gstPlayTime = QStringLiteral("gst-play-1.0 ") + seconds(gstPlay);
    const auto row = [&](const QString& what, double value, const QString& reference, double ratio,
                         double target) {
        // The slow link's rows are for the record: the link's own delay is most of them.
        return loopback ? ratioRow(what, seconds(value), reference, ratio, target, peak)
                        : reportedRow(what, seconds(value), reference, ratio, peak);
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    reportRow(row(QStringLiteral("first Enter after start → first sound, ") + on +
                      QStringLiteral(" (") + firstHow + QLatin1Char(')'),
                  first, gstPlayTime, ratio(first, gstPlay), 0.8));
    if (loopback) {
        const double above = first - ours;
        reportRow({QStringLiteral("first Enter against later ones, loopback (median of %1 starts)")
                       .arg(kStarts),
                   seconds(first), QStringLiteral("later ") + seconds(ours),
                   QStringLiteral("%1%2 ms")
                       .arg(above >= 0 ? QStringLiteral("+") : QString())
                       .arg(above * 1000, 0, 'f', 1),
                   QStringLiteral("≤ +3 ms"), peak, above <= kFirstAboveLaterTarget,
                   above <= kFirstAboveLaterTarget
                       ? QString()
                       : QStringLiteral("+%1 ms > +3 ms").arg(above * 1000, 0, 'f', 1)});
    }
    reportRow(row(QStringLiteral("later Enter → first sound, ") + on, ours, gstPlayTime,
                  ratio(ours, gstPlay), 0.5));
    reportRow(row(QStringLiteral("later Enter → first sound, ") + on +
                      QStringLiteral(", vs in-process floor"),
                  ours, QStringLiteral("GStreamer pipeline ") + seconds(floor), ratio(ours, floor),
                  1.1));
    reportRow(reportedRow(
        QStringLiteral("later Enter → first sound, ") + on + QStringLiteral(", vs best player"),
        seconds(ours), bestName + QLatin1Char(' ') + seconds(bestPeer), ratio(ours, bestPeer),
        peak));
    if (loopback) {
        reportRow({QStringLiteral("later Enter above the audio path's floor (an open stream "
                                  "written at t0), loopback"),
                   seconds(ours),
                   QStringLiteral("open stream ") + seconds(openStreamTime),
                   QStringLiteral("+") + seconds(ours - openStreamTime),
                   QStringLiteral("(reported)"),
                   peak,
                   true,
                   {}});
    }
    return !candidates[0].seconds.empty();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const int rounds =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRounds;
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");

    QTemporaryDir site;
    if (!makeForecastSite(site, QStringLiteral("Завтра в Москве солнечно, плюс двадцать."))) {
        std::fprintf(stderr, "bench_first_sound: cannot make the forecast\n");
        return 1;
    }
    ForecastServer server(site.path());
    MonitorRecorder monitor;
    XSession x;
    OpenStreamFloor openStream;
    if (!server.isRunning() || !monitor.isRecording() || !x.isValid() || !openStream.isOpen()) {
        std::fprintf(stderr, "bench_first_sound: %s%s\n", qPrintable(server.errorString()),
                     qPrintable(monitor.errorString()));
        return 1;
    }
    const Link links[] = {
        {"loopback", QStringLiteral("forecast.mp3")},
        {"slow link", QStringLiteral("slow/forecast.mp3?delay=0.15")},
    };
    bool ok = true;
    for (const Link& link : links) {
        ok = measureLink(link, server, monitor, x, openStream, rounds) && ok;
    }
    return ok ? 0 : 1;
}
