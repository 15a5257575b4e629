// SPDX-License-Identifier: GPL-3.0-or-later
// The listener in control, measured on the null sink's monitor:
//  - a key (F3 pause, F3 continue, Ctrl+Up) typed through XTEST into the real program's window,
//    to the moment it is heard, against the 150 ms target;
//  - the speed: how long a 20 s tone sounds at 2x and 0.75x, and its pitch (median frequency)
//    against 1x, beside mpv's --speed, which keeps the pitch too;
//  - 5 s back from the 10th second: the place heard, found by matching the monitor's recording
//    of a noise fixture against the fixture decoded (GStreamer's decoder, as the player's);
//  - a second start of the program while it runs hidden, to its window shown and focused;
//  - what scaletempo costs the first sound: the in-process floor pipeline with and without it.
//   Run inside scripts/session:  bench_listener_control [ROUNDS]
#include <gst/gst.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "playback/audio_output.h"
#include "running_program.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 10;
constexpr std::uint32_t kKeyReturn = 0xff0d;
constexpr std::uint32_t kKeyF2 = 0xffbf;
constexpr std::uint32_t kKeyF3 = 0xffc0;
constexpr std::uint32_t kKeyEscape = 0xff1b;
constexpr std::uint32_t kKeyUp = 0xff52;
constexpr std::uint32_t kKeyDown = 0xff54;
constexpr std::uint32_t kKeyControl = 0xffe3;
constexpr double kKeyTarget = 0.150;
constexpr int kRate = MonitorRecorder::kRate;
// The sweep's frequency rises by so much a second of it, from kSweepFrom: the frequency heard
// tells the place played.
constexpr double kSweepFrom = 300;
constexpr double kSweepSlope = 50;

double secondsOf(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// "12.3 ms" for seconds.
QString inMs(double seconds) {
    return milliseconds(1000 * seconds);
}

// The file decoded as the monitor records it, 48 kHz mono, 16 bit, by the decoder and the
// resampler that the player uses: the two timelines are then the same.
std::vector<qint16> decoded(const QString& path) {
    std::vector<qint16> samples;
    const std::string description = "filesrc location=\"" + path.toStdString() +
                                    "\" ! decodebin ! audioconvert ! audioresample ! "
                                    "audio/x-raw,format=S16LE,channels=1,rate=" +
                                    std::to_string(kRate) + " ! appsink name=out sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    g_clear_error(&error);
    if (pipeline == nullptr) {
        return samples;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        GstSample* sample = nullptr;
        g_signal_emit_by_name(out, "pull-sample", &sample);
        if (sample == nullptr) {
            break;  // the end
        }
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* data = reinterpret_cast<const qint16*>(map.data);
            samples.insert(samples.end(), data, data + map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return samples;
}

// How long the monitor was loud from the first loud moment after from until it fell silent.
double soundedFor(const MonitorRecorder& monitor, Clock::time_point from, Clock::duration within) {
    const auto heard = monitor.firstLoudAfter(from, 5s);
    if (!heard || !monitor.waitForSilence(300ms, within)) {
        return 0;
    }
    const QList<MonitorRecorder::Window> windows = monitor.windows(*heard, Clock::now());
    Clock::time_point last = *heard;
    for (const MonitorRecorder::Window& window : windows) {
        if (window.rms >= MonitorRecorder::kLoudRms) {
            last = window.start + MonitorRecorder::kWindow;
        }
    }
    return secondsOf(last - *heard);
}

struct Peer {
    QString name;
    double seconds = 0;
    double frequency = 0;
};

// mpv playing url at speed: how long it sounds and at what frequency.
Peer mpvAt(const MonitorRecorder& monitor, const std::string& url, double speed) {
    QProcess mpv;
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point asked = Clock::now();
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--no-video"),
               QStringLiteral("--speed=%1").arg(speed), QString::fromStdString(url)});
    Peer peer{QStringLiteral("mpv --speed=%1").arg(speed)};
    if (const auto heard = monitor.firstLoudAfter(asked, 10s)) {
        peer.frequency = monitor.frequencyBetween(*heard + 500ms, *heard + 1500ms);
    }
    peer.seconds = soundedFor(monitor, asked, 60s);
    mpv.waitForFinished(10000);
    return peer;
}

// The stream of url at rate, played to its end: how long it sounded and its frequency.
Peer oursAt(playback::AudioOutput& output, const MonitorRecorder& monitor, const std::string& url,
            double rate) {
    Peer ours{QStringLiteral("ours")};
    const playback::StreamHandle stream = output.openUrl(url, nullptr, nullptr, std::nullopt, rate);
    if (stream == 0) {
        return ours;
    }
    const Clock::time_point asked = Clock::now();
    output.play(stream);
    if (const auto heard = monitor.firstLoudAfter(asked, 5s)) {
        ours.frequency = monitor.frequencyBetween(*heard + 500ms, *heard + 1500ms);
    }
    ours.seconds = soundedFor(monitor, asked, 60s);
    output.free(stream);
    return ours;
}

TableRow withinRow(const QString& what, double ours, double expected, double tolerance,
                   const QString& reference) {
    const double ratio = expected > 0 ? ours / expected : 0;
    TableRow row{what,
                 QString::number(ours, 'f', 3),
                 reference,
                 QString::number(ratio, 'f', 3) + QStringLiteral(" ×"),
                 QStringLiteral("1 ± %1").arg(tolerance, 0, 'f', 2),
                 selfPeakRssKb(),
                 std::abs(ratio - 1) <= tolerance,
                 {}};
    if (!row.met) {
        row.miss = QString::number(ratio, 'f', 3);
    }
    return row;
}

void speedAndPitch(const MonitorRecorder& monitor, const ForecastServer& server) {
    playback::AudioOutput output;
    if (!output.openDevice()) {
        std::fprintf(stderr, "bench_listener_control: no sound output\n");
        return;
    }
    const std::string url = server.url(QStringLiteral("tone.mp3"));
    monitor.waitForSilence(300ms, 10s);
    const Peer normal = oursAt(output, monitor, url, 1.0);
    for (const double rate : {2.0, 0.75}) {
        monitor.waitForSilence(300ms, 10s);
        const Peer ours = oursAt(output, monitor, url, rate);
        monitor.waitForSilence(300ms, 10s);
        const Peer mpv = mpvAt(monitor, url, rate);
        const double expected = 20.0 / rate;
        reportRow(withinRow(QStringLiteral("20 s tone at %1×: sounds, s").arg(rate), ours.seconds,
                            expected, 0.10,
                            QStringLiteral("%1 s expected; %2 %3 s")
                                .arg(expected, 0, 'f', 2)
                                .arg(mpv.name)
                                .arg(mpv.seconds, 0, 'f', 3)));
        reportRow(
            withinRow(QStringLiteral("its pitch at %1× against 1× (%2 Hz), Hz")
                          .arg(rate)
                          .arg(normal.frequency, 0, 'f', 1),
                      ours.frequency, normal.frequency, 0.05,
                      QStringLiteral("%1 %2 Hz").arg(mpv.name).arg(mpv.frequency, 0, 'f', 1)));
    }
}

// Where a recorded stretch is in the decoded file, searched around expected: the offset of the
// best normalised correlation, and that correlation.
std::pair<double, double> placeOf(const std::vector<qint16>& recorded,
                                  const std::vector<qint16>& file, double expectedSeconds) {
    const auto centre = static_cast<std::ptrdiff_t>(expectedSeconds * kRate);
    const std::ptrdiff_t span = kRate;  // 1 s either way
    double recordedEnergy = 0;
    for (const qint16 s : recorded) {
        recordedEnergy += static_cast<double>(s) * s;
    }
    double best = -2;
    std::ptrdiff_t bestOffset = 0;
    const auto length = static_cast<std::ptrdiff_t>(recorded.size());
    for (std::ptrdiff_t offset = std::max<std::ptrdiff_t>(0, centre - span);
         offset + length <= static_cast<std::ptrdiff_t>(file.size()) && offset <= centre + span;
         ++offset) {
        double dot = 0;
        double energy = 0;
        for (std::ptrdiff_t i = 0; i < length; ++i) {
            const double f = file[static_cast<std::size_t>(offset + i)];
            dot += f * recorded[static_cast<std::size_t>(i)];
            energy += f * f;
        }
        const double correlation = dot / std::sqrt(std::max(1.0, energy * recordedEnergy));
        if (correlation > best) {
            best = correlation;
            bestOffset = offset;
        }
    }
    return {static_cast<double>(bestOffset) / kRate, best};
}

// 5 s back from the 10th second of noise, paused there: the recording of the place heard,
// matched against the fixture decoded, tells where the stream went.
void seekAccuracy(const MonitorRecorder& monitor, const ForecastServer& server,
                  const QString& noisePath, int rounds) {
    playback::AudioOutput output;
    if (!output.openDevice()) {
        return;
    }
    const std::vector<qint16> file = decoded(noisePath);
    std::vector<double> errors;
    double worstMatch = 1;
    // The place of the file heard from the first loud sample on, near expected: a stretch of
    // 100 ms from 20 ms after it (the noise is loud throughout), counted in samples of one stretch
    // of the recording rather than dated one by one.
    const auto placeHeard = [&](Clock::time_point playing,
                                double expected) -> std::optional<double> {
        const std::vector<qint16> heard = monitor.samples(playing, playing + 2s);
        const auto onset = std::find_if(heard.begin(), heard.end(), [](qint16 sample) {
            return std::abs(sample) >= MonitorRecorder::kLoudRms;
        });
        constexpr std::ptrdiff_t kSkipped = kRate / 50;
        if (heard.end() - onset < kSkipped + kRate / 10) {
            return std::nullopt;
        }
        const std::vector<qint16> recorded(onset + kSkipped, onset + kSkipped + kRate / 10);
        const auto [found, match] = placeOf(recorded, file, expected);
        worstMatch = std::min(worstMatch, match);
        return found - static_cast<double>(kSkipped) / kRate;
    };
    for (int round = 0; round < rounds; ++round) {
        monitor.waitForSilence(300ms, 10s);
        const playback::StreamHandle stream =
            output.openUrl(server.url(QStringLiteral("noise.mp3?%1").arg(round)));
        if (stream == 0) {
            continue;
        }
        output.play(stream);
        while (output.position(stream) < 10s + std::chrono::milliseconds{37 * round % 300}) {
            QThread::msleep(5);
        }
        output.pause(stream);
        const auto to = output.position(stream) - 5s;
        output.seek(stream, to);
        monitor.waitForSilence(200ms, 5s);
        const Clock::time_point playing = Clock::now();
        output.play(stream);
        const double asked = std::chrono::duration<double>(to).count();
        if (const std::optional<double> found = placeHeard(playing, asked)) {
            errors.push_back(*found - asked);
        }
        output.free(stream);
    }
    std::vector<double> absolute;
    absolute.reserve(errors.size());
    for (const double error : errors) {
        absolute.push_back(std::abs(error));
    }
    const double worst = absolute.empty() ? 1 : *std::max_element(absolute.begin(), absolute.end());
    TableRow row{QStringLiteral("5 s back from the 10th second: place heard − place asked, "
                                "worst of %1")
                     .arg(errors.size()),
                 inMs(worst),
                 QStringLiteral("median %1, worst match %2")
                     .arg(inMs(median(errors)))
                     .arg(worstMatch, 0, 'f', 3),
                 QStringLiteral("-"),
                 QStringLiteral("≤ 30 ms, matched ≥ 0.9"),
                 selfPeakRssKb(),
                 worst <= 0.030 && worstMatch >= 0.9 && !errors.empty(),
                 {}};
    if (!row.met) {
        row.miss = inMs(worst);
    }
    reportRow(row);
}

// Where the sweep is heard at time t: its frequency read back as the place played.
std::optional<double> sweepPlace(const MonitorRecorder& monitor, Clock::time_point t) {
    const double frequency = monitor.frequencyBetween(t - 15ms, t + 15ms);
    if (frequency <= 0) {
        return std::nullopt;
    }
    return (frequency - kSweepFrom) / kSweepSlope;
}

// The line through the places heard in [from, to), as time (s after origin) -> place.
struct Line {
    double slope = 0;
    double offset = 0;
};
std::optional<Line> fitPlaces(const MonitorRecorder& monitor, Clock::time_point origin,
                              Clock::time_point from, Clock::time_point to) {
    std::vector<std::pair<double, double>> points;
    for (auto t = from; t < to; t += 10ms) {
        if (const auto place = sweepPlace(monitor, t)) {
            points.emplace_back(secondsOf(t - origin), *place);
        }
    }
    if (points.size() < 10) {
        return std::nullopt;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const auto n = static_cast<double>(points.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return Line{slope, (sy - slope * sx) / n};
}

// When, from pressed (in seconds, negative where the monitor dates it a little before), the
// monitor's sound falls silent: the first sample of 20 ms of quiet, looked for from 100 ms before.
std::optional<double> silencedAt(const MonitorRecorder& monitor, Clock::time_point pressed) {
    constexpr auto kBefore = 100ms;
    const std::vector<qint16> samples = monitor.samples(pressed - kBefore, pressed + 1s);
    const auto quiet = static_cast<std::size_t>(kRate / 50);
    std::size_t run = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        run = std::abs(samples[i]) < MonitorRecorder::kLoudRms / 4 ? run + 1 : 0;
        if (run >= quiet) {
            return static_cast<double>(i + 1 - quiet) / kRate - secondsOf(kBefore);
        }
    }
    return std::nullopt;
}

// A row of key-to-heard times against the target: the middle mean, and the spread.
TableRow keyRow(const QString& what, const std::vector<double>& values, int misses, qint64 peak) {
    const double m = middleMean(values);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    TableRow row{what + QStringLiteral(", %1 rounds, %2 missed").arg(values.size()).arg(misses),
                 inMs(m),
                 QStringLiteral("from %1 to %2")
                     .arg(values.empty() ? QStringLiteral("-") : inMs(*low))
                     .arg(values.empty() ? QStringLiteral("-") : inMs(*high)),
                 QStringLiteral("-"),
                 QStringLiteral("≤ ") + inMs(kKeyTarget),
                 peak,
                 !values.empty() && m <= kKeyTarget && misses == 0,
                 {}};
    if (!row.met) {
        row.miss = inMs(m);
    }
    return row;
}

void keysHeard(const MonitorRecorder& monitor, const ForecastServer& server, XSession& x,
               int rounds) {
    RunningProgram program(x, server.url(QStringLiteral("sweep.mp3")));
    if (!program.isReady()) {
        std::fprintf(stderr, "bench_listener_control: the program's window never had the focus\n");
        return;
    }
    std::vector<double> paused;
    std::vector<double> continued;
    std::vector<double> faster;
    int misses = 0;
    for (int round = 0; round < rounds; ++round) {
        monitor.waitForSilence(300ms, 10s);
        const Clock::time_point asked = Clock::now();
        x.pressKey(kKeyReturn);
        if (!monitor.firstLoudAfter(asked, 5s)) {
            ++misses;
            continue;
        }
        QThread::msleep(1200);
        Clock::time_point pressed = Clock::now();
        x.pressKey(kKeyF3);
        if (const auto at = silencedAt(monitor, pressed)) {
            paused.push_back(*at);
        } else {
            ++misses;
        }
        monitor.waitForSilence(300ms, 5s);
        pressed = Clock::now();
        x.pressKey(kKeyF3);
        if (const auto heard = monitor.firstLoudAfter(pressed - 100ms, 2s)) {
            continued.push_back(secondsOf(*heard - pressed));
        } else {
            ++misses;
        }
        QThread::msleep(1000);
        // From the normal speed to one and a quarter: the place heard runs faster from the moment
        // the two lines through it meet.
        pressed = Clock::now();
        x.pressKeys({kKeyControl}, kKeyUp);
        const auto before = fitPlaces(monitor, pressed, pressed - 800ms, pressed - 50ms);
        const auto after = fitPlaces(monitor, pressed, pressed + 350ms, pressed + 1100ms);
        if (before && after && after->slope - before->slope > 0.1) {
            faster.push_back((before->offset - after->offset) / (after->slope - before->slope));
        } else {
            ++misses;
        }
        x.pressKeys({kKeyControl}, kKeyDown);
        x.pressKey(kKeyF2);
    }
    const qint64 peak = peakRssKb(program.pid());
    reportRow(
        keyRow(QStringLiteral("F3 while it plays → silence on the monitor"), paused, misses, peak));
    reportRow(
        keyRow(QStringLiteral("F3 while paused → sound on the monitor"), continued, misses, peak));
    reportRow(keyRow(QStringLiteral("Ctrl+Up → the new speed heard"), faster, misses, peak));
    program.close(x, program.window(), 10s);
}

void secondStart(XSession& x, const ForecastServer& server, int rounds) {
    RunningProgram program(x, server.url(QStringLiteral("sweep.mp3")));
    if (!program.isReady()) {
        return;
    }
    std::vector<double> shown;
    std::vector<double> focused;
    std::vector<double> ended;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        x.pressKey(kKeyEscape);
        QThread::msleep(500);
        x.drain();
        QProcess second;
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QProcess::nullDevice());
        const Clock::time_point started = Clock::now();
        second.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
        const auto mapped = x.waitForMapped(program.pid(), 5s);
        const bool focus = mapped && x.waitForFocus(mapped->window, 5s);
        const Clock::time_point focusedAt = Clock::now();
        const bool exited = second.waitForFinished(5000);
        const Clock::time_point endedAt = Clock::now();
        if (!mapped || !focus || !exited || second.exitStatus() != QProcess::NormalExit ||
            second.exitCode() != 0) {
            ++failures;
            continue;
        }
        shown.push_back(secondsOf(mapped->time - started));
        focused.push_back(secondsOf(focusedAt - started));
        ended.push_back(secondsOf(endedAt - started));
        QThread::msleep(300);
    }
    const qint64 peak = peakRssKb(program.pid());
    const double m = middleMean(focused);
    TableRow row = ratioRow(
        QStringLiteral("second start → the running window shown and focused, %1 rounds, %2 failed")
            .arg(focused.size())
            .arg(failures),
        seconds(m),
        QStringLiteral("target 0.500 s; shown %1, second process ended %2 (exit 0)")
            .arg(seconds(middleMean(shown)))
            .arg(seconds(middleMean(ended))),
        m / 0.5, 1.0, peak);
    row.met = row.met && failures == 0;
    reportRow(row);
    program.close(x, program.window(), 10s);
}

// The floor pipeline, with and without scaletempo, in turns: the first loud sample after start.
void scaletempoCost(const MonitorRecorder& monitor, const ForecastServer& server, int rounds) {
    const std::string url = server.url(QStringLiteral("speech.mp3"));
    const auto firstSound = [&](bool tempo) -> std::optional<double> {
        const std::string description = "souphttpsrc location=\"" + url +
                                        "\" ! mpegaudioparse ! mpg123audiodec ! audioconvert ! " +
                                        (tempo ? "scaletempo ! audioconvert ! " : "") +
                                        "audioresample ! pulsesink";
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        g_clear_error(&error);
        if (pipeline == nullptr) {
            return std::nullopt;
        }
        monitor.waitForSilence(300ms, 10s);
        const Clock::time_point asked = Clock::now();
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        const auto heard = monitor.firstLoudAfter(asked, 5s);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return heard ? std::optional<double>(secondsOf(*heard - asked)) : std::nullopt;
    };
    std::vector<double> with;
    std::vector<double> without;
    firstSound(true);  // loads the plugins
    firstSound(false);
    for (int round = 0; round < rounds; ++round) {
        if (const auto t = firstSound(round % 2 == 0)) {
            (round % 2 == 0 ? with : without).push_back(*t);
        }
        if (const auto t = firstSound(round % 2 != 0)) {
            (round % 2 != 0 ? with : without).push_back(*t);
        }
    }
    const double cost = middleMean(with) - middleMean(without);
    TableRow row{QStringLiteral("scaletempo in the chain: first sound, more than without"),
                 inMs(cost),
                 QStringLiteral("in-process floor %1 without, %2 with, %3 rounds each")
                     .arg(seconds(middleMean(without)))
                     .arg(seconds(middleMean(with)))
                     .arg(with.size()),
                 QStringLiteral("-"),
                 QStringLiteral("≤ 5 ms"),
                 selfPeakRssKb(),
                 cost <= 0.005,
                 {}};
    if (!row.met) {
        row.miss = inMs(cost);
    }
    reportRow(row);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const int rounds =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRounds;
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");

    std::mt19937 random(30);
    std::uniform_real_distribution<double> uniform(-0.2, 0.2);
    const QString tone = synthesizedMp3(
        "bench tone", 20, [](double t) { return 0.3 * std::sin(2 * M_PI * 440 * t); });
    const QString noise =
        synthesizedMp3("bench noise", 20, [&](double) { return uniform(random); });
    // The phase of a frequency rising by kSweepSlope Hz a second.
    const QString sweep = synthesizedMp3("bench sweep", 50, [](double t) {
        return 0.3 * std::sin(2 * M_PI * (kSweepFrom * t + kSweepSlope * t * t / 2));
    });
    const QString speech = forecastMp3(QStringLiteral("Завтра в Москве солнечно, плюс двадцать."));
    ForecastServer server;
    if (tone.isEmpty() || noise.isEmpty() || sweep.isEmpty() || speech.isEmpty() ||
        !server.serve(QStringLiteral("tone.mp3"), tone) ||
        !server.serve(QStringLiteral("noise.mp3"), noise) ||
        !server.serve(QStringLiteral("sweep.mp3"), sweep) ||
        !server.serve(QStringLiteral("speech.mp3"), speech)) {
        std::fprintf(stderr, "bench_listener_control: cannot make the fixtures\n");
        return 1;
    }
    MonitorRecorder monitor;
    XSession x;
    if (!server.isRunning() || !monitor.isRecording() || !x.isValid()) {
        std::fprintf(stderr, "bench_listener_control: %s%s\n", qPrintable(server.errorString()),
                     qPrintable(monitor.errorString()));
        return 1;
    }
    keysHeard(monitor, server, x, rounds);
    secondStart(x, server, rounds);
    speedAndPitch(monitor, server);
    seekAccuracy(monitor, server, noise, rounds);
    scaletempoCost(monitor, server, 2 * rounds);
    return 0;
}
