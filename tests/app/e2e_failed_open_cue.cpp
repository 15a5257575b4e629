// SPDX-License-Identifier: GPL-3.0-or-later
// A forecast that fails to open is heard as the desktop's error sound, without a box; one that
// opens is not, and its line then says what plays, the loading notice over. On the real X
// server and sound server, with no screen reader: the cue heard on the null sink's monitor, the
// forecasts served from 127.0.0.1.
#include <QApplication>
#include <QFile>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/unit1.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/live_window.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/player_state.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"
#include "widgets/status_line.h"

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;

class TestFailedOpenCue final : public QObject, private LiveWindow {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        // Silence only, so that whatever the monitor hears after a good open is a cue.
        const QString silent = forecastMp3(QString(), 4s);
        QVERIFY(server_->serve(QStringLiteral("silent_0.mp3"), silent));
        QVERIFY(server_->serve(QStringLiteral("picture_0.mp3"), pngFile()));
        QVERIFY(startMonitor());
    }

    void cue_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("heard");
        QTest::newRow("error answer (404)") << "404/silent_0.mp3" << true;
        QTest::newRow("no answer within the time-out") << "hang/silent_0.mp3" << true;
        QTest::newRow("an answer that is no audio") << "picture_0.mp3" << true;
        QTest::newRow("a good open") << "silent_0.mp3" << false;
    }

    void cue() {
        QFETCH(QString, path);
        QFETCH(bool, heard);
        ProgramFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                   server_->playlistFor(path)));
        ModalWatcher watcher;
        TForm1 form(DesktopServices::ofThisSession());
        form.player().output().setOpenTimeout(1500ms);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ListBox1->setItemIndex(0);
        form.ListBox1Click();
        form.ListBox2->setItemIndex(0);
        QVERIFY(monitor_->waitForSilence(500ms, 15s));
        watcher.clear();

        const Clock::time_point asked = Clock::now();
        QVERIFY(form.guarded([&form] { form.Button1Click(); }));
        QVERIFY(playerSettled(form.player()));
        const Clock::time_point answered = Clock::now();

        QCOMPARE(form.player().currentStream() == 0, heard);
        if (heard) {
            QVERIFY(form.statusText().startsWith(QStringLiteral("Прогноз не открыт: ")));
            const auto cue = monitor_->firstLoudAfter(asked, answered - asked + 3s);
            QVERIFY2(cue.has_value(), "no cue on the monitor");
            QVERIFY(*cue >= answered - 200ms);  // after the failure, not before
        } else {
            QVERIFY2(!monitor_->soundBetween(asked, answered + 1500ms), "a cue after a good open");
            QCOMPARE(form.statusText(), QStringLiteral("Москва, сегодня и завтра"));
            QCOMPARE(form.StatusLine1->notice(), QString());
        }
        QVERIFY2(watcher.texts().isEmpty(), qPrintable(watcher.texts().join(u'|')));
    }
};

QTEST_MAIN(TestFailedOpenCue)
#include "e2e_failed_open_cue.moc"
