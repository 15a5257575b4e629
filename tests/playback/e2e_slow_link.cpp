// SPDX-License-Identifier: GPL-3.0-or-later
// A forecast from a slow link (a delay before the headers, then 16 KB/s, twice the rate that the
// sound needs) plays as smoothly as the same file from loopback: once its sound has begun, its
// silent gaps are those of the speech itself, with no stutter of more than 0.1 s on top.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "playback/audio_output.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Pauses of its own between the phrases, so that the gaps are compared, not counted.
const QString kText = QStringLiteral(
    "Прогноз погоды на сегодня. Днём переменная облачность, ветер северо-западный, пять метров в "
    "секунду. Температура воздуха плюс восемнадцать градусов.");
constexpr auto kStutterAllowed = 100ms;
constexpr auto kPlaysWithin = 60s;

}  // namespace

class SlowLinkTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(site_.isValid());
        const QString mp3 = forecastMp3(kText);
        QVERIFY(!mp3.isEmpty());
        QVERIFY(QFile::copy(mp3, site_.filePath(QStringLiteral("forecast.mp3"))));
        server_ = std::make_unique<ForecastServer>(site_.path());
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        monitor_ = std::make_unique<MonitorRecorder>();
        QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));
        QVERIFY(output_.openDevice());
    }

    void noStutterOnASlowLink() {
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        const Clock::duration loopback = longestGap(QStringLiteral("forecast.mp3"));
        const Clock::duration slow = longestGap(QStringLiteral("slow/forecast.mp3?delay=0.15"));
        qInfo("longest silence: %lld ms from loopback, %lld ms on the slow link",
              static_cast<long long>(ms(loopback)), static_cast<long long>(ms(slow)));
        QVERIFY(loopback > 0ms);  // the speech's own pauses were seen
        QVERIFY2(slow <= loopback + kStutterAllowed,
                 qPrintable(QStringLiteral("longest silence %1 ms on the slow link, %2 ms from "
                                           "loopback")
                                .arg(ms(slow))
                                .arg(ms(loopback))));
    }

  private:
    // Plays path to its end; the longest silence between its first and its last sound.
    Clock::duration longestGap(const QString& path) {
        if (!monitor_->waitForSilence(300ms, 15s)) {
            qWarning("the monitor never fell silent");
            return Clock::duration::max();
        }
        const Clock::time_point asked = Clock::now();
        const playback::StreamHandle stream = output_.openUrl(server_->url(path));
        output_.play(stream);
        const auto start = monitor_->firstLoudAfter(asked, 10s);
        (void)QTest::qWaitFor([&] { return !output_.isPlaying(stream); },
                              static_cast<int>(std::chrono::milliseconds(kPlaysWithin).count()));
        const Clock::time_point ended = Clock::now();
        output_.free(stream);
        if (stream == 0 || !start) {
            qWarning("no sound from %s", qPrintable(path));
            return Clock::duration::max();
        }
        Clock::duration longest{};
        bool quiet = false;
        Clock::time_point quietSince = *start;
        for (const MonitorRecorder::Window& window : monitor_->windows(*start, ended)) {
            if (window.rms >= MonitorRecorder::kLoudRms) {
                if (quiet) {
                    longest = std::max(longest, window.start - quietSince);
                }
                quiet = false;
            } else if (!quiet) {
                quiet = true;
                quietSince = window.start;
            }
        }
        return longest;  // the silence after the last sound is not a gap
    }

    QTemporaryDir site_;
    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<MonitorRecorder> monitor_;
    playback::AudioOutput output_;
};

QTEST_GUILESS_MAIN(SlowLinkTest)
#include "e2e_slow_link.moc"
