// SPDX-License-Identifier: GPL-3.0-or-later
// Idle cost: the window hidden and a forecast paused, for a minute: resident memory, CPU time and
// the wake-ups of each thread, against mpv idling with the same stream paused, side by side.
//   Run inside scripts/session:  bench_idle [SECONDS]
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "running_program.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultSeconds = 60;
constexpr int kSamples = 7;
constexpr std::uint32_t kKeyReturn = 0xff0d;
constexpr std::uint32_t kKeyF2 = 0xffbf;
constexpr std::uint32_t kKeyEscape = 0xff1b;

// Whose code runs in a thread, by the name that its library gives it.
QString ownerOf(const ThreadStat& thread, qint64 pid) {
    const QString& name = thread.name;
    if (thread.tid == pid) {
        return QStringLiteral("ours (the window's thread)");
    }
    // Our own workers end before the window shows; a thread that a library starts without a
    // name of its own carries the program's (here: one started with the first stream).
    if (name == QLatin1String("brisolt")) {
        return QStringLiteral("a library's, unnamed (here libsoup's, for GStreamer's HTTP source)");
    }
    if (name.startsWith(QLatin1String("QXcb")) || name.startsWith(QLatin1String("QDBus")) ||
        name.startsWith(QLatin1String("Qt"))) {
        return QStringLiteral("Qt");
    }
    if (name == QLatin1String("threaded-ml")) {
        return QStringLiteral("PulseAudio client");
    }
    if (name.contains(QLatin1Char(':')) || name.startsWith(QLatin1String("souphttpsrc")) ||
        name.startsWith(QLatin1String("gst")) || name.startsWith(QLatin1String("queue")) ||
        name.startsWith(QLatin1String("typefind")) ||
        name.startsWith(QLatin1String("multiqueue"))) {
        return QStringLiteral("GStreamer");
    }
    if (name == QLatin1String("gmain") || name == QLatin1String("gdbus") ||
        name.startsWith(QLatin1String("pool-")) || name.startsWith(QLatin1String("dconf"))) {
        return QStringLiteral("GLib");
    }
    return QStringLiteral("unknown");
}

struct Sample {
    QList<ThreadStat> threads;
    Clock::time_point time;
};

Sample sample(qint64 pid) {
    return {threadStats(pid), Clock::now()};
}

qint64 cpuNs(const Sample& s) {
    qint64 total = 0;
    for (const ThreadStat& t : s.threads) {
        total += t.cpuNs;
    }
    return total;
}

// Per thread: the wake-ups between the two samples.
QList<ThreadStat> wakeUps(const Sample& before, const Sample& after) {
    QHash<qint64, ThreadStat> start;
    for (const ThreadStat& t : before.threads) {
        start.insert(t.tid, t);
    }
    QList<ThreadStat> delta;
    for (const ThreadStat& t : after.threads) {
        const ThreadStat first = start.value(t.tid, ThreadStat{t.tid, t.name, 0, 0});
        delta.append({t.tid, t.name, t.runs - first.runs, t.cpuNs - first.cpuNs});
    }
    return delta;
}

// mpv's JSON command, sent over its IPC socket.
bool tellMpv(const QString& socketPath, const char* command) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    bool sent = false;
    for (int attempt = 0; fd >= 0 && attempt < 100 && !sent; ++attempt) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            const auto length = static_cast<ssize_t>(std::strlen(command));
            sent = write(fd, command, static_cast<size_t>(length)) == length;
        } else {
            QThread::msleep(50);
        }
    }
    if (fd >= 0) {
        QThread::msleep(100);  // mpv reads the command before the socket closes
        close(fd);
    }
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int idleSeconds =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultSeconds;
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");

    // A forecast long enough that both are still in its middle when paused.
    QTemporaryDir site;
    if (!makeForecastSite(
            site,
            QStringLiteral("Завтра в Москве солнечно, плюс двадцать. Ветер северный, слабый."),
            std::chrono::milliseconds{20000})) {
        std::fprintf(stderr, "bench_idle: cannot make the forecast\n");
        return 1;
    }
    ForecastServer server(site.path());
    MonitorRecorder monitor;
    XSession x;
    if (!server.isRunning() || !monitor.isRecording() || !x.isValid()) {
        std::fprintf(stderr, "bench_idle: no server, monitor or X server\n");
        return 1;
    }
    const std::string url = server.url(QStringLiteral("forecast.mp3"));
    // Pages of a file written a moment ago (a program just built) and not yet on the disk count
    // as private dirty memory of every process that maps them: written out first, the program
    // counts as mpv, an old file, does.
    ::sync();

    // Ours: the forecast asked for, heard, paused with F2, the window hidden with Esc.
    RunningProgram ours(x, url);
    if (!ours.isReady()) {
        std::fprintf(stderr, "bench_idle: the program's window never had the focus\n");
        return 1;
    }
    Clock::time_point asked = Clock::now();
    x.pressKey(kKeyReturn);
    if (!monitor.firstLoudAfter(asked, 10s)) {
        std::fprintf(stderr, "bench_idle: the program played nothing\n");
        return 1;
    }
    x.pressKey(kKeyF2);
    x.pressKey(kKeyEscape);

    // mpv: the same stream, heard, then paused.
    QTemporaryDir mpvFolder;
    const QString mpvSocket = mpvFolder.filePath(QStringLiteral("mpv.socket"));
    QProcess mpv;
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.setStandardErrorFile(QProcess::nullDevice());
    if (!monitor.waitForSilence(300ms, 10s)) {
        std::fprintf(stderr, "bench_idle: the program did not pause\n");
        return 1;
    }
    asked = Clock::now();
    mpv.start(
        QStringLiteral("mpv"),
        {QStringLiteral("--no-config"), QStringLiteral("--no-video"), QStringLiteral("--idle=yes"),
         QStringLiteral("--input-ipc-server=") + mpvSocket, QString::fromStdString(url)});
    if (!mpv.waitForStarted(10000) || !monitor.firstLoudAfter(asked, 10s) ||
        !tellMpv(mpvSocket, "{\"command\": [\"set_property\", \"pause\", true]}\n") ||
        !monitor.waitForSilence(300ms, 10s)) {
        std::fprintf(stderr, "bench_idle: mpv did not play and pause\n");
        mpv.kill();
        mpv.waitForFinished();
        return 1;
    }
    QThread::sleep(1);  // both settle after the pause

    const qint64 ourPid = ours.pid();
    const qint64 mpvPid = mpv.processId();
    const Sample ourStart = sample(ourPid);
    const Sample mpvStart = sample(mpvPid);
    std::vector<double> ourRss;
    std::vector<double> mpvRss;
    std::vector<double> ourDirty;
    std::vector<double> mpvDirty;
    for (int i = 0; i < kSamples; ++i) {
        if (i > 0) {
            QThread::msleep(static_cast<unsigned long>(idleSeconds) * 1000 / (kSamples - 1));
        }
        ourRss.push_back(static_cast<double>(rssKb(ourPid)));
        mpvRss.push_back(static_cast<double>(rssKb(mpvPid)));
        ourDirty.push_back(static_cast<double>(privateDirtyKb(ourPid)));
        mpvDirty.push_back(static_cast<double>(privateDirtyKb(mpvPid)));
    }
    const Sample ourEnd = sample(ourPid);
    const Sample mpvEnd = sample(mpvPid);
    const qint64 ourPeak = peakRssKb(ourPid);

    std::printf("idle for %d s, hidden and paused: wake-ups per thread\n", idleSeconds);
    qint64 ourWakeUps = 0;
    for (const ThreadStat& t : wakeUps(ourStart, ourEnd)) {
        const QString owner = ownerOf(t, ourPid);
        std::printf("  brisolt %-18s %-28s %5lld wake-ups, %.3f ms CPU\n", qPrintable(t.name),
                    qPrintable(owner), static_cast<long long>(t.runs),
                    static_cast<double>(t.cpuNs) / 1e6);
        if (owner.startsWith(QLatin1String("ours")) || owner == QLatin1String("unknown")) {
            ourWakeUps += t.runs;
        }
    }
    qint64 mpvWakeUps = 0;
    for (const ThreadStat& t : wakeUps(mpvStart, mpvEnd)) {
        mpvWakeUps += t.runs;
        std::printf("  mpv     %-18s %5lld wake-ups, %.3f ms CPU\n", qPrintable(t.name),
                    static_cast<long long>(t.runs), static_cast<double>(t.cpuNs) / 1e6);
    }
    mpv.kill();
    mpv.waitForFinished();

    const QString span = QStringLiteral("idle %1 s, hidden and paused: ").arg(idleSeconds);
    const auto mib = [](double kb) {
        return QString::number(kb / 1024, 'f', 1) + QStringLiteral(" MiB");
    };
    // The memory the program itself wrote; the pages of shared libraries, three quarters of the
    // resident size, are the desktop's as much as ours.
    reportRow(ratioRow(span + QStringLiteral("private dirty memory"), mib(median(ourDirty)),
                       QStringLiteral("mpv --idle, paused ") + mib(median(mpvDirty)),
                       median(ourDirty) / median(mpvDirty), 0.6, ourPeak));
    reportRow(reportedRow(span + QStringLiteral("resident memory"), mib(median(ourRss)),
                          QStringLiteral("mpv --idle, paused ") + mib(median(mpvRss)),
                          median(ourRss) / median(mpvRss), ourPeak));
    const double ourCpuMs = static_cast<double>(cpuNs(ourEnd) - cpuNs(ourStart)) / 1e6;
    const double mpvCpuMs = static_cast<double>(cpuNs(mpvEnd) - cpuNs(mpvStart)) / 1e6;
    reportRow({span + QStringLiteral("CPU time"),
               milliseconds(ourCpuMs),
               QStringLiteral("mpv ") + milliseconds(mpvCpuMs),
               mpvCpuMs > 0 ? QString::number(ourCpuMs / mpvCpuMs, 'f', 2) + QStringLiteral(" ×")
                            : QStringLiteral("-"),
               QStringLiteral("(reported)"),
               ourPeak,
               true,
               {}});
    reportRow({span + QStringLiteral("wake-ups of our own threads"), QString::number(ourWakeUps),
               QStringLiteral("mpv, all its threads ") + QString::number(mpvWakeUps),
               QStringLiteral("-"), QStringLiteral("0"), ourPeak, ourWakeUps == 0,
               QString::number(ourWakeUps) + QStringLiteral(" > 0")});
    return 0;
}
