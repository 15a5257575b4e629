// SPDX-License-Identifier: GPL-3.0-or-later
// The forecast service's memory, summed over its own process and its speech engines' (private
// dirty): fresh, after 1,000 requests over 200 places with the default MP3 cache (32 MB) and six
// clients at once, and once it has been idle long enough to give memory back (the engines beyond
// the first ended, the finished MP3s dropped, the heap trimmed).
//   Run inside scripts/session:  bench_service_memory
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "loopback_get.h"
#include "support/forecast_service.h"
#include "support/open_meteo_fake.h"
#include "support/process_tree.h"
#include "table_rows.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRequests = 1000;
constexpr int kPlaces = 200;
constexpr int kClients = 6;
constexpr double kCacheMiB = 32;        // the service's default bound
constexpr double kPerEngineMiB = 10;    // what each engine may add
constexpr double kIdleMarginMiB = 5;    // once idle, against a fresh start
constexpr auto kLongestIdleWait = 90s;  // the service gives memory back after 30 s

struct Memory {
    double mib = 0;
    int engines = 0;
};

// The service and its children, after sync, so that a freshly built binary's pages don't count.
Memory memoryOf(qint64 service) {
    sync();
    Memory memory;
    qint64 kb = privateDirtyKb(service);
    for (const qint64 engine : childrenOf(service)) {
        kb += std::max<qint64>(0, privateDirtyKb(engine));
        ++memory.engines;
    }
    memory.mib = static_cast<double>(kb) / 1024;
    return memory;
}

QByteArray path(int place, int number) {
    const int column = place % 20;
    const int row = place / 20;  // places on a grid of 20 a row
    return QStringLiteral("/%1,%2/%3.mp3")
        .arg(40.0 + column * 1.5, 0, 'f', 4)
        .arg(20.0 + row * 1.5, 0, 'f', 4)
        .arg(number)
        .toUtf8();
}

QString mib(double value) {
    return QString::number(value, 'f', 1) + QStringLiteral(" MiB");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    OpenMeteoFake fake;
    const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(10800).date();
    if (!fake.isRunning() ||
        !fake.setAnswer(QStringLiteral("v1/forecast"), answerBytes(openMeteoForecast(today, 16)))) {
        std::fprintf(stderr, "bench_service_memory: %s\n", qPrintable(fake.errorString()));
        return 1;
    }
    ForecastService service;
    if (!service.start(
            {QStringLiteral("--weather-address"), QString::fromStdString(fake.base())})) {
        std::fprintf(stderr, "bench_service_memory: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    QThread::sleep(1);  // its first engine starts with it
    const Memory fresh = memoryOf(service.pid());

    std::mt19937 random(33);
    std::vector<QByteArray> paths;
    paths.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        paths.push_back(path(static_cast<int>(random() % kPlaces), static_cast<int>(random() % 6)));
    }
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    const Clock::time_point start = Clock::now();
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&] {
            for (int i = next++; i < kRequests; i = next++) {
                if (!timedLoopbackGet(service.port(), paths[static_cast<std::size_t>(i)]).ok) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    const double loop = std::chrono::duration<double>(Clock::now() - start).count();
    const Memory busy = memoryOf(service.pid());

    // Idle: waits until the engines beyond the first have ended and the memory has stopped
    // falling.
    Memory idle = busy;
    const Clock::time_point idleSince = Clock::now();
    double last = idle.mib + 1;
    while (Clock::now() - idleSince < kLongestIdleWait &&
           (idle.engines > fresh.engines || idle.mib < last - 0.05 ||
            Clock::now() - idleSince < 35s)) {
        QThread::sleep(1);
        last = idle.mib;
        idle = memoryOf(service.pid());
    }
    const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleSince).count();
    service.stop();

    std::printf("forecast service memory (private dirty, its process and its engines')\n");
    std::printf("  fresh                          %6.1f MiB, %d engine(s)\n", fresh.mib,
                fresh.engines);
    std::printf("  after %d requests, %d places  %6.1f MiB, %d engine(s) (%.1f s, %d failed)\n",
                kRequests, kPlaces, busy.mib, busy.engines, loop, failures.load());
    std::printf("  idle for %.0f s                  %6.1f MiB, %d engine(s)\n", idleSeconds,
                idle.mib, idle.engines);
    const double bound = kCacheMiB + kPerEngineMiB * busy.engines;
    reportRow(ratioRow(QStringLiteral("service memory after 1,000 requests over 200 places "
                                      "(%1 engines)")
                           .arg(busy.engines),
                       mib(busy.mib),
                       QStringLiteral("MP3 cache + %1 × 10 MiB = ").arg(busy.engines) + mib(bound),
                       busy.mib / bound, 1.0, -1));
    const double above = idle.mib - fresh.mib;
    reportRow({QStringLiteral("service memory once idle, against a fresh start"), mib(idle.mib),
               QStringLiteral("fresh ") + mib(fresh.mib),
               QStringLiteral("%1%2 MiB")
                   .arg(above >= 0 ? QStringLiteral("+") : QString())
                   .arg(above, 0, 'f', 1),
               QStringLiteral("≤ +5 MiB"), -1, above <= kIdleMarginMiB,
               above <= kIdleMarginMiB ? QString()
                                       : QStringLiteral("+%1 MiB > +5 MiB").arg(above, 0, 'f', 1)});
    return failures.load() == 0 ? 0 : 1;
}
