// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's media controls as a user's tools drive them: playerctl and gdbus against the
// real main window's MPRIS player on the session bus, the forecast heard on the sound server's
// monitor, served from 127.0.0.1, the window seen on the X server.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/unit1.h"
#include "brisolt_version.h"
#include "support/desktop_tools.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/live_window.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;

namespace {

const QString kNoCountry = QStringLiteral("Вы не выбрали страну");
const QString kNoCity = QStringLiteral("Вы не выбрали город");
const QString kNothingToStop = QStringLiteral("Вам нечего останавливать!");
// playerctl quotes object paths (and only those): a track id must be one.
const QString kNoTrack = QStringLiteral("'/org/mpris/MediaPlayer2/TrackList/NoTrack'");

QString playerctl(const QStringList& arguments) {
    return runToolAnswering(QStringLiteral("playerctl"),
                            QStringList{QStringLiteral("--player=brisolt")} + arguments);
}

// One property as gdbus prints it: "(<false>,)".
QString mprisProperty(const QString& interface, const QString& name) {
    return runToolAnswering(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.mpris.MediaPlayer2.brisolt"), QStringLiteral("--object-path"),
         QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.DBus.Properties.Get"), interface, name});
}

// What playerctl --follow prints as the status changes: it hears PropertiesChanged only.
class StatusFollower final {
  public:
    StatusFollower() {
        process_.start(QStringLiteral("playerctl"),
                       {QStringLiteral("--player=brisolt"), QStringLiteral("--follow"),
                        QStringLiteral("status")});
        process_.waitForStarted(10000);
    }
    ~StatusFollower() {
        process_.kill();
        process_.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(StatusFollower)

    // Each status once, as it changed.
    QStringList changes() {
        process_.waitForReadyRead(0);
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (!line.isEmpty() && (lines_.isEmpty() || lines_.last() != line)) {
                lines_ << line;
            }
        }
        return lines_;
    }

  private:
    QProcess process_;
    QStringList lines_;
};

}  // namespace

class TestMpris final : public QObject, private LiveWindow {
    Q_OBJECT

  private:
    int requests(const QString& path) const {
        return static_cast<int>(server_->requestsAfter(mark_).count(path));
    }
    int mark_ = 0;

    void startForm(bool selectLocality) {
        mark_ = server_->lastConnection();
        QVERIFY(startWindow());
        watcher_->clear();
        if (selectLocality) {
            form_->ListBox1->setItemIndex(0);
            form_->ListBox1Click();
            form_->ListBox2->setItemIndex(0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"),
                                  10000);
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        const QString longer = forecastMp3(
            QStringLiteral("Москва. Сегодня облачно, временами дождь, ветер северный, умеренный."),
            // Longer than any wait below, so that only a pause stops it.
            30s);
        const QString shorter = forecastMp3(QStringLiteral("Тверь. Ясно."));
        for (const QString& day : {QStringLiteral("0"), QStringLiteral("4")}) {
            QVERIFY(server_->serve(QStringLiteral("moscow_%1.mp3").arg(day), longer));
        }
        QVERIFY(server_->serve(QStringLiteral("tver_0.mp3"), shorter));
        QVERIFY(startMonitor());
    }

    void init() {
        QVERIFY(makeProgramFolder(
            {{QStringLiteral("Россия"), QStringLiteral("Москва"), QStringLiteral("moscow_0.mp3")},
             {QStringLiteral("Россия"), QStringLiteral("Тверь"), QStringLiteral("tver_0.mp3")}}));
        QVERIFY(monitor_->waitForSilence(500ms, 15s));
    }

    void cleanup() { closeWindow(); }

    // Play, pause, play again and stop, each heard or silenced, with the status that follows.
    void playAndPause() {
        startForm(true);
        StatusFollower follower;
        QTRY_COMPARE_WITH_TIMEOUT(follower.changes(), QStringList{"Stopped"}, 10000);

        auto asked = Clock::now();
        playerctl({QStringLiteral("play")});
        QVERIFY(settled());
        QVERIFY2(monitor_->firstLoudAfter(asked, 10s).has_value(), "play played nothing");
        QCOMPARE(requests(QStringLiteral("/moscow_0.mp3")), 1);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

        playerctl({QStringLiteral("pause")});
        QVERIFY2(monitor_->waitForSilence(1s, 5s), "pause did not silence it");
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

        // The paused forecast continues, as F3 continues it: nothing is asked of the server.
        asked = Clock::now();
        playerctl({QStringLiteral("play-pause")});
        QVERIFY(settled());
        QVERIFY2(monitor_->firstLoudAfter(asked, 10s).has_value(), "play-pause played nothing");
        QCOMPARE(requests(QStringLiteral("/moscow_0.mp3")), 1);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        QCOMPARE(form_->statusText(), QStringLiteral("Продолжение"));

        playerctl({QStringLiteral("play-pause")});
        QVERIFY2(monitor_->waitForSilence(1s, 5s), "play-pause did not silence it");
        asked = Clock::now();
        playerctl({QStringLiteral("play")});
        QVERIFY(settled());
        QVERIFY(monitor_->firstLoudAfter(asked, 10s).has_value());
        QCOMPARE(requests(QStringLiteral("/moscow_0.mp3")), 1);
        playerctl({QStringLiteral("stop")});
        QVERIFY2(monitor_->waitForSilence(1s, 5s), "stop did not silence it");
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

        QTRY_COMPARE_WITH_TIMEOUT(
            follower.changes(),
            (QStringList{"Stopped", "Playing", "Paused", "Playing", "Paused", "Playing", "Paused"}),
            10000);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // Each row: a forecast command of the window; what the desktop shows of it.
    void metadata_data() {
        QTest::addColumn<int>("digit");  // 0 for today's forecast, else the day-range command's
        QTest::addColumn<QString>("title");
        QTest::newRow("today") << 0 << "Москва, сегодня и завтра";
        QTest::newRow("days 10-12") << 4 << "Москва, с десятого по двенадцатый день";
    }

    void metadata() {
        QFETCH(int, digit);
        QFETCH(QString, title);

        startForm(true);
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}),
                 kNoTrack);
        if (digit == 0) {
            form_->Button1Click();
        } else {
            form_->DayRangeClick(digit);
        }
        QVERIFY(settled());
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), title);
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:artist")}),
                 QStringLiteral("Россия"));
        const QString track =
            playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")});
        QVERIFY2(track.startsWith(QStringLiteral("'/brisolt/forecast/")), qPrintable(track));
        // The next forecast is another track.
        form_->Button2Click();
        form_->Button1Click();
        QVERIFY(settled());
        QVERIFY(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}) != track);
    }

    // A forecast that plays to its end is Stopped without a word from anyone; what was heard
    // stays what it was.
    void endsByItself() {
        startForm(false);
        form_->ListBox1->setItemIndex(0);
        form_->ListBox1Click();
        form_->ListBox2->setItemIndex(1);  // Тверь
        StatusFollower follower;
        QTRY_COMPARE_WITH_TIMEOUT(follower.changes(), QStringList{"Stopped"}, 10000);
        const auto asked = Clock::now();
        playerctl({QStringLiteral("play")});
        QVERIFY(settled());
        QVERIFY(monitor_->firstLoudAfter(asked, 10s).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(follower.changes(),
                                  (QStringList{"Stopped", "Playing", "Stopped"}), 20000);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                 QStringLiteral("Тверь, сегодня и завтра"));
        QVERIFY(monitor_->waitForSilence(1s, 5s));
    }

    // Each row: a request with nothing chosen; the window's own messages answer it.
    void nothingChosen_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("play") << "play" << QStringList{kNoCountry, kNoCity};
        QTest::newRow("pause") << "pause" << QStringList{kNothingToStop};
        QTest::newRow("stop") << "stop" << QStringList{kNothingToStop};
    }

    void nothingChosen() {
        QFETCH(QString, command);
        QFETCH(QStringList, messages);

        startForm(false);
        playerctl({command});
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts(), messages, 15000);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}),
                 kNoTrack);
    }

    // Play after Play while the first one's box is open (a held media key, a script): the
    // window answers the first and drops the others, rather than piling up their boxes.
    void repeatedPlayShowsOneSetOfBoxes() {
        startForm(false);
        QProcess calls;
        watcher_->setHold([&calls] { return calls.state() != QProcess::NotRunning; });
        // Each call is answered at once; the window meets the requests in its own time.
        calls.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("for i in 1 2 3 4 5 6 7 8 9 10; do gdbus call --session "
                                    "--dest org.mpris.MediaPlayer2.brisolt --object-path "
                                    "/org/mpris/MediaPlayer2 --method "
                                    "org.mpris.MediaPlayer2.Player.Play >/dev/null; done")});
        QVERIFY(calls.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(calls.state() == QProcess::NotRunning, 30000);
        QCOMPARE(calls.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts().size(), 2, 15000);
        QTest::qWait(1000);  // anything still queued would show now
        QCOMPARE(watcher_->texts(), (QStringList{kNoCountry, kNoCity}));
    }

    // Raise brings a hidden window back with the focus on the countries, as Alt+Shift+F4 does.
    void raiseShowsTheHiddenWindow() {
        startForm(false);
        form_->Edit1->setFocus();
        form_->Button3Click();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(mainWindowTitle()).isEmpty(), 15000);
        runToolAnswering(
            QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.mpris.MediaPlayer2.brisolt"), QStringLiteral("--object-path"),
             QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
             QStringLiteral("org.mpris.MediaPlayer2.Raise")});
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindow(mainWindowTitle()), QString::number(form_->winId()),
                                  15000);
        QCOMPARE(form_->focusWidget(), form_->ListBox1);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // Each row: a property of the player that a desktop reads to draw its controls.
    void properties_data() {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        const QString root = QStringLiteral("org.mpris.MediaPlayer2");
        const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
        QTest::newRow("Identity") << root << "Identity"
                                  << "(<'Brisolt'>,)";
        QTest::newRow("DesktopEntry")
            << root << "DesktopEntry"
            << QStringLiteral("(<'%1'>,)").arg(QLatin1String(brisolt::kAppId));
        QTest::newRow("CanRaise") << root << "CanRaise"
                                  << "(<true>,)";
        QTest::newRow("CanQuit") << root << "CanQuit"
                                 << "(<false>,)";
        QTest::newRow("CanGoNext") << player << "CanGoNext"
                                   << "(<false>,)";
        QTest::newRow("CanGoPrevious") << player << "CanGoPrevious"
                                       << "(<false>,)";
        QTest::newRow("CanControl") << player << "CanControl"
                                    << "(<true>,)";
        QTest::newRow("CanPlay") << player << "CanPlay"
                                 << "(<true>,)";
        QTest::newRow("CanPause") << player << "CanPause"
                                  << "(<true>,)";
        QTest::newRow("CanSeek, nothing played") << player << "CanSeek"
                                                 << "(<false>,)";
        QTest::newRow("Rate") << player << "Rate"
                              << "(<1.0>,)";
        QTest::newRow("MinimumRate") << player << "MinimumRate"
                                     << "(<0.75>,)";
        QTest::newRow("MaximumRate") << player << "MaximumRate"
                                     << "(<3.0>,)";
    }

    void properties() {
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QString, value);
        startForm(false);
        QCOMPARE(mprisProperty(interface, name), value);
    }

    // playerctl's position commands: SetPosition in the forecast that plays, Seek by an offset;
    // back past the start it goes to the start and says so. Position and Rate tell the desktop
    // where the forecast is and how fast it plays.
    void seekAndPosition() {
        startForm(true);
        const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
        const auto at = [this] {
            return std::chrono::duration<double>(form_->player().position()).count();
        };
        form_->Button1Click();
        QVERIFY(settled());
        QCOMPARE(mprisProperty(player, QStringLiteral("CanSeek")), QStringLiteral("(<true>,)"));
        // The forecast's words and its silence have come: it can be gone through.
        QVERIFY(QTest::qWaitFor([this] { return form_->player().received().whole; }, 10000));
        playerctl({QStringLiteral("position"), QStringLiteral("10")});
        QTRY_VERIFY2(std::abs(at() - 10.5) < 1, qPrintable(QString::number(at())));
        playerctl({QStringLiteral("position"), QStringLiteral("4-")});
        QTRY_VERIFY2(std::abs(at() - 6.5) < 1, qPrintable(QString::number(at())));
        const double told = playerctl({QStringLiteral("position")}).toDouble();
        QVERIFY2(std::abs(told - at()) < 0.5, qPrintable(QString::number(told)));
        playerctl({QStringLiteral("position"), QStringLiteral("30-")});
        QTRY_COMPARE(form_->statusText(), QStringLiteral("Начало прогноза"));
        QVERIFY2(at() < 1, qPrintable(QString::number(at())));
        QVERIFY(playing());

        form_->FasterClick();
        QCOMPARE(mprisProperty(player, QStringLiteral("Rate")), QStringLiteral("(<1.25>,)"));
        QVERIFY(watcher_->boxes().isEmpty());
    }
};

QTEST_MAIN(TestMpris)
#include "e2e_mpris.moc"
