// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/forecast_player.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <chrono>

#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/player_state.h"

using namespace std::chrono_literals;

namespace {

// Requests made before the first measurement, so that memory taken once, by loaded plugins and
// filled caches, isn't counted as growth.
constexpr int kWarmUp = 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;  // AddressSanitizer holds freed memory back; LeakSanitizer checks
constexpr int kRequests = 30;
#else
constexpr bool kMeasured = true;
// Well past the 200 requests that must stay under the bound, so that even a leak of one idle
// pipeline per request (some 25 KB) shows.
constexpr int kRequests = 500;
#endif
// Spread over 500 requests this allows about 10 KB each. A leak of 25 KB per request would reach
// some 12 MB and fail.
constexpr long kAllowedGrowth = 5L * 1024 * 1024;

// The second field of statm is the number of resident pages: 2500 pages of 4096 bytes give
// 10240000. Returns -1 if the file can't be read or has too few fields.
long residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace

class ForecastMemoryTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void manyRequestsKeepMemoryFlat();
};

// Each request frees the one before, so nothing may pile up: streams, buffers, bus messages.
void ForecastMemoryTest::manyRequestsKeepMemoryFlat() {
    QTemporaryDir site;
    const QString fixture = forecastMp3(QStringLiteral("Ясно."));
    QVERIFY(!fixture.isEmpty());
    QVERIFY(QFile::copy(fixture, site.filePath(QStringLiteral("short.mp3"))));
    ForecastServer server(site.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const std::string url = server.url(QStringLiteral("short.mp3"));

    playback::ForecastPlayer player;
    QVERIFY(player.OpenAudioDevice());
    player.output().setOpenTimeout(5s);
    long before = 0;
    for (int i = 0; i < kWarmUp + kRequests; ++i) {
        // Taken before request number 20, so requests 0 to 19 are the warm-up and the rest are
        // measured.
        if (i == kWarmUp) {
            before = residentBytes();
            QVERIFY(before > 0);
        }
        player.PlayStream(url);
        QVERIFY(playerSettled(player));
        QVERIFY2(player.currentStream() != 0, qPrintable(QStringLiteral("request %1").arg(i)));
        // Checked in every round, so a stream that piles up is found at its first request and not
        // only through the memory.
        QCOMPARE(player.output().streamCount(), 1);
    }
    // Measured with the last stream still open, as at the first measurement, so that like is
    // compared with like.
    const long growth = residentBytes() - before;
    player.ReleaseAudioDevice();
    QCOMPARE(player.output().streamCount(), 0);
    qInfo("resident memory grew by %ld KiB over %d requests", growth / 1024, kRequests);
    // The requests still ran, which is what LeakSanitizer needs. Only the comparison is left out.
    if (!kMeasured) {
        QSKIP("resident memory means nothing under AddressSanitizer");
    }
    QVERIFY2(growth < kAllowedGrowth,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(growth / 1024)));
}

QTEST_GUILESS_MAIN(ForecastMemoryTest)
#include "e2e_forecast_memory.moc"
