// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, driven as a user drives it: real key presses through the X server, the
// forecast heard on the sound server's monitor, the window closed through the window manager.
#include <QFile>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <memory>

#include "support/desktop_tools.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/live_window.h"
#include "support/monitor_recorder.h"
#include "support/program_folder.h"

using namespace std::chrono_literals;

namespace {

const QString kTitle = mainWindowTitle();

void press(const QString& keys) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

}  // namespace

class TestProgram final : public QObject, private LiveWindow {
    Q_OBJECT

  private:
    // Starts the program in the program folder and waits until its window has the focus.
    bool start(QProcess& program) {
        program.setWorkingDirectory(folder_->path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
        if (!program.waitForStarted(10000)) {
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            const QString window = visibleWindow(kTitle);
            if (!window.isEmpty() && focusedWindow() == window) {
                QTest::qWait(200);
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    bool requested(const QString& path) {
        const auto log = server_->log();
        return std::any_of(log.begin(), log.end(), [&](const ForecastServer::Event& event) {
            return event.kind == QStringLiteral("request") &&
                   event.detail == QStringLiteral("GET ") + path;
        });
    }

    // Closes the window as its title bar's close button does, and waits for the program to end.
    bool closeAndWait(QProcess& program) {
        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), kTitle});
        return program.waitForFinished(15000) && program.exitStatus() == QProcess::NormalExit &&
               program.exitCode() == 0;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        const QString today = forecastMp3(
            QStringLiteral("Москва. Сегодня облачно, временами дождь, ветер северный."), 2000ms);
        for (int day = 0; day <= 5; ++day) {
            QVERIFY(server_->serve(QStringLiteral("moscow_%1.mp3").arg(day), today));
        }
        QVERIFY(makeProgramFolder({{QStringLiteral("Россия"), QStringLiteral("Москва"),
                                    QStringLiteral("moscow_0.mp3")}}));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Тверь"),
                                     "http://127.0.0.1:1/tver_0.mp3\n"));
        QVERIFY(folder_->addCountry(QStringLiteral("Беларусь")));
    }

    void listenPauseAndRemember() {
        MonitorRecorder monitor;
        QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
        {
            QProcess program;
            QVERIFY(start(program));
            // The focus is on the country list: End chooses Россия, Tab moves to its localities.
            press(QStringLiteral("End"));
            press(QStringLiteral("Tab"));
            press(QStringLiteral("Home"));
            auto asked = MonitorRecorder::Clock::now();
            press(QStringLiteral("Return"));
            QVERIFY2(monitor.firstLoudAfter(asked, 10s).has_value(), "Enter played nothing");
            QVERIFY(requested(QStringLiteral("/moscow_0.mp3")));

            press(QStringLiteral("F2"));
            QVERIFY2(monitor.waitForSilence(1s, 5s), "F2 did not pause");

            asked = MonitorRecorder::Clock::now();
            press(QStringLiteral("ctrl+4"));
            QVERIFY2(monitor.firstLoudAfter(asked, 10s).has_value(), "Ctrl+4 played nothing");
            QVERIFY(requested(QStringLiteral("/moscow_4.mp3")));

            // Esc hides the window; the sound goes on.
            press(QStringLiteral("Escape"));
            QTRY_VERIFY(visibleWindow(kTitle).isEmpty());
            QVERIFY(monitor.soundBetween(MonitorRecorder::Clock::now() - 300ms,
                                         MonitorRecorder::Clock::now()));
            program.kill();
            program.waitForFinished();
        }
        {
            QProcess program;
            QVERIFY(start(program));
            press(QStringLiteral("End"));
            press(QStringLiteral("Tab"));
            press(QStringLiteral("Down"));
            QVERIFY(closeAndWait(program));
        }
        QCOMPARE(folder_->readFile(QStringLiteral("data/setings.ini")),
                 QByteArray("[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=0\r\n"
                            "[PLACE]\r\ncountry=\"Россия\"\r\nlocality=\"Москва\"\r\n"));
        {
            // The next start selects them again: Enter plays Москва straight away.
            QProcess program;
            QVERIFY(start(program));
            QVERIFY(monitor.waitForSilence(500ms, 10s));
            const auto asked = MonitorRecorder::Clock::now();
            press(QStringLiteral("Return"));
            QVERIFY2(monitor.firstLoudAfter(asked, 10s).has_value(),
                     "the restored locality played nothing");
            QVERIFY(closeAndWait(program));
        }
    }

    // Started again while it runs hidden: the running window comes up, the focus on the
    // countries as Alt+Shift+F4 leaves it, and the second process ends at once, showing nothing;
    // the hot keys stay with the first.
    void secondStartShowsTheRunningWindow() {
        MonitorRecorder monitor;
        QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
        QProcess first;
        QVERIFY(start(first));
        const QString window = visibleWindow(kTitle);
        press(QStringLiteral("Escape"));
        QTRY_VERIFY(visibleWindow(kTitle).isEmpty());

        QProcess second;
        second.setWorkingDirectory(folder_->path());
        second.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(visibleWindow(kTitle), window);
        QTRY_COMPARE(focusedWindow(), window);
        QCOMPARE(first.state(), QProcess::Running);

        press(QStringLiteral("End"));
        press(QStringLiteral("Tab"));
        press(QStringLiteral("Home"));
        const auto asked = MonitorRecorder::Clock::now();
        press(QStringLiteral("Return"));
        QVERIFY2(monitor.firstLoudAfter(asked, 10s).has_value(), "Enter played nothing");
        press(QStringLiteral("alt+shift+F2"));
        QVERIFY2(monitor.waitForSilence(1s, 5s), "the first copy's hot key did not stop it");
        QVERIFY(closeAndWait(first));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "e2e_program.moc"
