// SPDX-License-Identifier: GPL-3.0-or-later
// A stream's sound kept as it comes: played again from any place and at other rates, its pitch
// kept, from a loopback server that streams it with no length (as the forecast service does).
// Tone fixtures whose frequency tells the place heard.
#include "playback/audio_output.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Second k of the steps sounds at 300 + 100 k Hz.
double stepFrequency(int second) {
    return 300.0 + 100.0 * second;
}

// From the call to the sound on the monitor, and some more, so that what is heard is the new place.
constexpr auto kHeardAfter = 350ms;
constexpr auto kListen = 200ms;
// A tone's frequency, heard, within 5 % of what it was made with.
constexpr double kFrequencyTolerance = 0.05;

}  // namespace

class KeptSoundTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void seekPlaysThatPlace_data();
    void seekPlaysThatPlace();
    void rateKeepsThePitch_data();
    void rateKeepsThePitch();
    void rateChangesAsItPlays();
    void playsAgainFromItsEnd();
    void pausedPastTheDownloadContinues();

  private:
    // The frequency heard from after on.
    double heardFrom(Clock::time_point after) {
        return monitor_->frequencyBetween(after + kHeardAfter, after + kHeardAfter + kListen);
    }
    bool hears(double heard, double expected) {
        if (std::abs(heard - expected) <= expected * kFrequencyTolerance) {
            return true;
        }
        qWarning("heard %.1f Hz, not %.1f Hz", heard, expected);
        return false;
    }
    // Waits (bounded) until the stream has come whole.
    bool cameWhole(playback::StreamHandle stream) {
        return QTest::qWaitFor([&] { return output_.received(stream).whole; }, 10000);
    }

    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<MonitorRecorder> monitor_;
    playback::AudioOutput output_;
};

void KeptSoundTest::initTestCase() {
    server_ = std::make_unique<ForecastServer>();
    QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    QList<double> steps;
    for (int second = 0; second < 8; ++second) {
        steps.append(stepFrequency(second));
    }
    QVERIFY(server_->serve(QStringLiteral("steps.mp3"), toneMp3(steps)));
    QVERIFY(server_->serve(QStringLiteral("tone.mp3"), toneMp3({600, 600, 600})));
    QVERIFY(server_->serve(QStringLiteral("long_tone.mp3"), toneMp3({600, 600, 600, 600, 600})));
    QVERIFY(server_->serve(QStringLiteral("short.mp3"), toneMp3({500})));
    monitor_ = std::make_unique<MonitorRecorder>();
    QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));
}

void KeptSoundTest::init() {
    QVERIFY(output_.openDevice());
    QVERIFY(monitor_->waitForSilence(300ms, 10s));
}

void KeptSoundTest::cleanup() {
    output_.releaseDevice();
}

// "endless/" streams the steps with no length, again and again: nothing tells GStreamer where
// anything is but the sound kept.
void KeptSoundTest::seekPlaysThatPlace_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("playFirstMs");  // played before the seek; 0: paused from the open
    QTest::addColumn<int>("toMs");
    QTest::addColumn<int>("heardSecond");
    QTest::newRow("paused, forward") << "steps.mp3" << 0 << 5000 << 5;
    QTest::newRow("playing, back") << "steps.mp3" << 1500 << 100 << 0;
    QTest::newRow("playing, forward") << "steps.mp3" << 500 << 6000 << 6;
    QTest::newRow("no length, forward") << "endless/steps.mp3" << 500 << 3000 << 3;
    QTest::newRow("paced, back") << "slow/steps.mp3" << 2000 << 1000 << 1;
}

void KeptSoundTest::seekPlaysThatPlace() {
    QFETCH(QString, path);
    QFETCH(int, playFirstMs);
    QFETCH(int, toMs);
    QFETCH(int, heardSecond);
    const playback::StreamHandle stream = output_.openUrl(server_->url(path));
    QVERIFY(stream != 0);
    if (path.startsWith(QLatin1String("endless"))) {
        QVERIFY(QTest::qWaitFor(
            [&] { return output_.received(stream).length > std::chrono::milliseconds{toMs}; }));
        QVERIFY(!output_.received(stream).whole);
    }
    if (playFirstMs > 0) {
        output_.play(stream);
        QTest::qWait(playFirstMs);
    }
    const auto to = std::chrono::milliseconds{toMs};
    output_.seek(stream, to);
    QCOMPARE(output_.position(stream), to);
    const Clock::time_point sought = Clock::now();
    output_.play(stream);
    QVERIFY(hears(heardFrom(sought), stepFrequency(heardSecond)));
    QVERIFY(output_.position(stream) >= to);
}

void KeptSoundTest::rateKeepsThePitch_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("three quarters") << 0.75;
    QTest::newRow("normal") << 1.0;
    QTest::newRow("twice") << 2.0;
    QTest::newRow("three times") << 3.0;
}

// A 3 s tone sounds for 3 s / rate, at its own frequency. Wide bounds: the sound's length shows
// the rate; its exactness is measured in bench_listener_control.
void KeptSoundTest::rateKeepsThePitch() {
    QFETCH(double, rate);
    const playback::StreamHandle stream = output_.openUrl(server_->url(QStringLiteral("tone.mp3")),
                                                          nullptr, nullptr, std::nullopt, rate);
    QVERIFY(stream != 0);
    const Clock::time_point playing = Clock::now();
    output_.play(stream);
    const auto heard = monitor_->firstLoudAfter(playing, 3s);
    QVERIFY(heard);
    QVERIFY(hears(monitor_->frequencyBetween(*heard + 100ms, *heard + 500ms), 600));
    QVERIFY(QTest::qWaitFor([&] { return output_.status(stream) == playback::StreamStatus::Ended; },
                            10000));
    QVERIFY(monitor_->waitForSilence(300ms, 5s));
    const QList<MonitorRecorder::Window> windows = monitor_->windows(*heard, Clock::now() - 300ms);
    const auto loud = std::count_if(windows.begin(), windows.end(), [](const auto& window) {
        return window.rms >= MonitorRecorder::kLoudRms;
    });
    const double seconds =
        std::chrono::duration<double>(MonitorRecorder::kWindow).count() * static_cast<double>(loud);
    const double expected = 3.0 / rate;
    QVERIFY2(seconds > expected * 0.8 && seconds < expected * 1.2,
             qPrintable(QStringLiteral("sounded %1 s, not %2 s").arg(seconds).arg(expected)));
}

// Twice as fast from where it is: its place moves on twice as far, at the same pitch.
void KeptSoundTest::rateChangesAsItPlays() {
    const playback::StreamHandle stream =
        output_.openUrl(server_->url(QStringLiteral("long_tone.mp3")));
    QVERIFY(stream != 0);
    output_.play(stream);
    QTest::qWait(1200);
    const auto before = output_.position(stream);
    const Clock::time_point changed = Clock::now();
    output_.setRate(stream, 2.0);
    QVERIFY(output_.position(stream) >= before);
    QCOMPARE(output_.status(stream), playback::StreamStatus::Playing);
    QVERIFY(hears(heardFrom(changed), 600));
    const Clock::time_point from = Clock::now();
    const auto at = output_.position(stream);
    QTest::qWait(1000);
    const auto moved = output_.position(stream) - at;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
    QVERIFY2(
        moved > took * 3 / 2,
        qPrintable(QStringLiteral("%1 ms of sound in %2 ms").arg(moved.count()).arg(took.count())));
}

// Played to its end, it is still there: back from the end it sounds again, and ends again.
void KeptSoundTest::playsAgainFromItsEnd() {
    std::atomic<int> ends{0};
    output_.setEndListener([&](playback::StreamHandle) { ++ends; });
    const playback::StreamHandle stream =
        output_.openUrl(server_->url(QStringLiteral("short.mp3")));
    QVERIFY(stream != 0);
    output_.play(stream);
    QVERIFY(QTest::qWaitFor([&] { return ends == 1; }, 5000));
    QCOMPARE(output_.status(stream), playback::StreamStatus::Ended);
    QVERIFY(cameWhole(stream));
    const auto length = output_.received(stream).length;
    QVERIFY2(length > 900ms && length < 1200ms, qPrintable(QString::number(length.count())));
    QVERIFY(monitor_->waitForSilence(300ms, 5s));

    const Clock::time_point again = Clock::now();
    output_.seek(stream, length - 600ms);
    QCOMPARE(output_.status(stream), playback::StreamStatus::Playing);
    QVERIFY(monitor_->firstLoudAfter(again, 2s));
    QVERIFY(QTest::qWaitFor([&] { return ends == 2; }, 5000));
    output_.setEndListener({});
}

// The whole stream has come and its connection is closed while the stream is paused: it
// continues from where it was, and to its end.
void KeptSoundTest::pausedPastTheDownloadContinues() {
    const QString path = QStringLiteral("steps.mp3?paused");
    const playback::StreamHandle stream = output_.openUrl(server_->url(path));
    QVERIFY(stream != 0);
    output_.play(stream);
    QTest::qWait(1300);
    output_.pause(stream);
    QVERIFY(cameWhole(stream));
    QVERIFY(QTest::qWaitFor([&] {
        const QList<ForecastServer::Event> events = server_->connectionOf(path);
        return !events.isEmpty() && events.last().kind == QLatin1String("close");
    }));
    QTest::qWait(500);
    const Clock::time_point resumed = Clock::now();
    output_.play(stream);
    QVERIFY(hears(heardFrom(resumed), stepFrequency(1)));
    output_.seek(stream, 7500ms);
    QVERIFY(QTest::qWaitFor([&] { return output_.status(stream) == playback::StreamStatus::Ended; },
                            5000));
}

QTEST_GUILESS_MAIN(KeptSoundTest)
#include "e2e_kept_sound.moc"
