// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader's user waits for the forecast to start after its words: Enter -> first loud
// sample on the null sink's monitor, the same program on loopback, first with no screen reader on
// the accessibility bus, then with a stand-in that registers a keystroke listener as Orca does
// (reader_stand_in.py). The difference is the wait for the reader's echo of Enter and for
// «Москва, сегодня и завтра»: app_e2e_screen_reader prints Orca's own end of them beside the
// forecast's first word. Rows for the record, with no target.
//   Run inside scripts/session:  bench_reader_wait [ROUNDS]
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "running_program.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 11;
constexpr std::uint32_t kKeyReturn = 0xff0d;
constexpr std::uint32_t kKeyF2 = 0xffbf;

// Enter and its first sound, rounds times after silence; the seconds of each heard.
std::vector<double> enterRounds(XSession& x, const MonitorRecorder& monitor, int rounds) {
    std::vector<double> heard;
    for (int round = 0; round < rounds; ++round) {
        if (!monitor.waitForSilence(300ms, 15s)) {
            std::fprintf(stderr, "bench_reader_wait: the monitor never fell silent\n");
            break;
        }
        const Clock::time_point asked = Clock::now();
        x.pressKey(kKeyReturn);
        const std::optional<Clock::time_point> sound = monitor.firstLoudAfter(asked, 10s);
        x.pressKey(kKeyF2);
        if (sound) {
            heard.push_back(std::chrono::duration<double>(*sound - asked).count());
        }
    }
    return heard;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRounds;
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    // The bridge on in both runs, as a screen reader's desktop has it: only the listener differs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    QTemporaryDir site;
    if (!makeForecastSite(site, QStringLiteral("Завтра в Москве солнечно, плюс двадцать."))) {
        std::fprintf(stderr, "bench_reader_wait: cannot make the forecast\n");
        return 1;
    }
    ForecastServer server(site.path());
    MonitorRecorder monitor;
    XSession x;
    if (!server.isRunning() || !monitor.isRecording() || !x.isValid()) {
        std::fprintf(stderr, "bench_reader_wait: %s%s\n", qPrintable(server.errorString()),
                     qPrintable(monitor.errorString()));
        return 1;
    }
    RunningProgram program(x, server.url(QStringLiteral("forecast.mp3")));
    if (!program.isReady()) {
        std::fprintf(stderr, "bench_reader_wait: the program's window never had the focus\n");
        return 1;
    }
    // The first round of each run is left out: it finds the sound device, and the reader, anew.
    std::vector<double> without = enterRounds(x, monitor, rounds + 1);

    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(BRISOLT_BENCH_SOURCE_DIR "/reader_stand_in.py")});
    if (!reader.waitForReadyRead(10000) || !reader.readLine().startsWith("ready")) {
        std::fprintf(stderr, "bench_reader_wait: the stand-in reader did not register\n");
        return 1;
    }
    std::vector<double> with = enterRounds(x, monitor, rounds + 1);
    reader.closeWriteChannel();
    reader.waitForFinished(5000);

    if (without.size() < 2 || with.size() < 2) {
        std::fprintf(stderr, "bench_reader_wait: forecasts not heard\n");
        return 1;
    }
    without.erase(without.begin());
    with.erase(with.begin());
    const double plain = median(without);
    const double waited = median(with);
    std::printf(
        "Enter -> first sound, %d rounds: no screen reader %.3f s, one listening %.3f s, "
        "the wait %.3f s\n",
        rounds, plain, waited, waited - plain);
    const qint64 peak = peakRssKb(program.pid());
    reportRow(reportedRow(
        QStringLiteral("Enter → first sound, a screen reader listening (its echo and the place "
                       "first)"),
        seconds(waited), QStringLiteral("no screen reader ") + seconds(plain),
        plain > 0 ? waited / plain : 0, peak));
    return 0;
}
