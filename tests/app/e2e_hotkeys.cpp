// SPDX-License-Identifier: GPL-3.0-or-later
// The four system-wide hot keys of the real main window, pressed as real keys through the X
// server (XTEST) while another program has the focus or the window is hidden; the beep and the
// forecasts heard on the sound server's monitor, the forecasts served from 127.0.0.1.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/unit1.h"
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

const QString kTitle = mainWindowTitle();
const QString kNoCountry = QStringLiteral("Вы не выбрали страну");
const QString kNoCity = QStringLiteral("Вы не выбрали город");
const QString kNothingToStop = QStringLiteral("Вам нечего останавливать!");

// Runs the event loop as the program's own does, blocking while idle; QTest::qWait never blocks,
// and Qt's X connection was seen to leave a hot key's press unread under it.
void runEventLoop(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// A real key press through XTEST, which is what grabs see.
void press(const QString& keys) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    runEventLoop(100ms);
}

// Another program's window, in front and with the keyboard focus, for its life.
class OtherProgram final {
  public:
    OtherProgram() {
        process_.start(QStringLiteral("xmessage"),
                       {QStringLiteral("-title"), kOtherTitle, QStringLiteral("other program")});
        for (int i = 0; i < 200 && !hasFocus(); ++i) {
            QTest::qWait(50);
        }
    }
    ~OtherProgram() {
        process_.kill();
        process_.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(OtherProgram)

    bool hasFocus() const {
        const QString window = visibleWindow(kOtherTitle);
        return !window.isEmpty() && focusedWindow() == window;
    }

  private:
    static inline const QString kOtherTitle = QStringLiteral("brisolt-test-other");
    QProcess process_;
};

// Another X client that holds key combinations until it is destroyed.
class KeyHolder final {
  public:
    explicit KeyHolder(const QStringList& combos) {
        process_.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(BRISOLT_TEST_SUPPORT_DIR "/grab_keys.py")} + combos);
        for (int i = 0; i < 100 && answers_.size() < combos.size(); ++i) {
            process_.waitForReadyRead(100);
            while (process_.canReadLine()) {
                answers_ << QString::fromUtf8(process_.readLine()).trimmed();
            }
        }
    }
    ~KeyHolder() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Q_DISABLE_COPY_MOVE(KeyHolder)

    // "COMBO ok" or "COMBO refused", one per combination.
    const QStringList& answers() const { return answers_; }

  private:
    QProcess process_;
    QStringList answers_;
};

const QStringList kAllCombos{QStringLiteral("alt+shift+F3"), QStringLiteral("alt+shift+F2"),
                             QStringLiteral("alt+shift+F4"), QStringLiteral("shift+F4")};

}  // namespace

class TestHotKeys final : public QObject, private LiveWindow {
    Q_OBJECT

  private:
    // The requests that reached the server since the last mark, as their paths.
    QStringList requestsSinceMark() const { return server_->requestsAfter(mark_); }
    void mark() { mark_ = server_->lastConnection(); }
    int mark_ = 0;

    // Starts the main window as the program does; the boxes shown at start stay recorded.
    void startForm() { QVERIFY(startWindow()); }

    void selectLocality() {
        form_->ListBox1->setItemIndex(0);
        form_->ListBox1Click();
        form_->ListBox2->setItemIndex(0);
    }

    // Whether the monitor hears something within a few seconds after from.
    bool heardAfter(Clock::time_point from) {
        return monitor_->firstLoudAfter(from, 3s).has_value();
    }
    // Whether the monitor stays silent for a while after from.
    bool silentAfter(Clock::time_point from) {
        return !monitor_->soundBetween(from, from + 1500ms);
    }

    bool shownInFront() {
        const QString window = QString::number(form_->winId());
        return visibleWindow(kTitle) == window && focusedWindow() == window;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        const QString speech = forecastMp3(
            QStringLiteral(
                "Москва. Сегодня облачно, временами дождь, ветер северный, умеренный. Завтра ясно, "
                "без осадков, температура днём около двадцати градусов, ночью около десяти."),
            // Longer than any wait below, so that only a pause stops it.
            30s);
        QVERIFY(server_->serve(QStringLiteral("moscow_0.mp3"), speech));
        QVERIFY(startMonitor());
    }

    void init() {
        QVERIFY(makeProgramFolder({{QStringLiteral("Россия"), QStringLiteral("Москва"),
                                    QStringLiteral("moscow_0.mp3")}}));
        mark();
        QVERIFY(monitor_->waitForSilence(500ms, 15s));
    }

    void cleanup() { closeWindow(); }

    // Each row: a hot key pressed while another program has the focus.
    void pressedElsewhere_data() {
        QTest::addColumn<bool>("selected");   // a country and a locality selected first
        QTest::addColumn<bool>("playFirst");  // and their forecast playing
        QTest::addColumn<bool>("numLock");    // Num Lock on while the key is pressed
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("beep");  // heard, before any message; not checked over a forecast
        QTest::addColumn<bool>("playingAfter");
        QTest::addColumn<bool>("visibleAfter");

        const QStringList none;
        const QStringList today{QStringLiteral("/moscow_0.mp3")};
        QTest::newRow("Alt+Shift+F3 plays today's forecast")
            << true << false << false << "alt+shift+F3" << none << today << true << true << true;
        QTest::newRow("Alt+Shift+F3 with Num Lock on")
            << true << false << true << "alt+shift+F3" << none << today << true << true << true;
        QTest::newRow("Alt+Shift+F3 with nothing selected")
            << false << false << false << "alt+shift+F3" << QStringList{kNoCountry, kNoCity} << none
            << true << false << true;
        QTest::newRow("Alt+Shift+F2 pauses")
            << true << true << false << "alt+shift+F2" << none << none << false << false << true;
        QTest::newRow("Alt+Shift+F2 with Num Lock on")
            << true << true << true << "alt+shift+F2" << none << none << false << false << true;
        QTest::newRow("Alt+Shift+F2 with nothing selected")
            << false << false << false << "alt+shift+F2" << QStringList{kNothingToStop} << none
            << true << false << true;
        QTest::newRow("Shift+F4 hides; the forecast goes on")
            << true << true << false << "shift+F4" << none << none << false << true << false;
        QTest::newRow("Shift+F4 hides with nothing playing")
            << false << false << false << "shift+F4" << none << none << true << false << false;
        QTest::newRow("Shift+F4 with Num Lock on")
            << false << false << true << "shift+F4" << none << none << true << false << false;
    }

    void pressedElsewhere() {
        QFETCH(bool, selected);
        QFETCH(bool, playFirst);
        QFETCH(bool, numLock);
        QFETCH(QString, keys);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, requests);
        QFETCH(bool, beep);
        QFETCH(bool, playingAfter);
        QFETCH(bool, visibleAfter);

        startForm();
        watcher_->clear();
        if (selected) {
            selectLocality();
        }
        if (playFirst) {
            form_->Button1Click();
            QVERIFY(settled());
            QVERIFY(playing());
            QCOMPARE(requestsSinceMark().size(), 1);
            mark();
        }
        const OtherProgram other;
        QVERIFY(other.hasFocus());
        bool heardBeforeFirstBox = false;
        const auto pressed = Clock::now();
        watcher_->setOnBox([&](QMessageBox*) {
            if (watcher_->boxes().size() == 1) {
                // The beep was asked for before the action began; no events are needed to hear it.
                heardBeforeFirstBox = monitor_->firstLoudAfter(pressed, 3s).has_value();
            }
        });
        if (numLock) {
            press(QStringLiteral("Num_Lock"));
        }
        press(keys);
        if (numLock) {
            press(QStringLiteral("Num_Lock"));
        }

        QTRY_COMPARE_WITH_TIMEOUT(requestsSinceMark(), requests, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts(), messages, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(form_->isVisible(), visibleAfter, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(playing(), playingAfter, 15000);
        if (beep) {
            QVERIFY2(heardAfter(pressed), "no beep");
            if (!messages.isEmpty()) {
                QVERIFY2(heardBeforeFirstBox, "the beep came after the first message");
            }
        }
        if (playingAfter) {
            QVERIFY2(heardAfter(Clock::now()), "the forecast is not heard");
        } else {
            QVERIFY2(monitor_->waitForSilence(1s, 10s), "the sound goes on");
        }
        QCOMPARE(requestsSinceMark(), requests);
        QCOMPARE(visibleWindow(kTitle).isEmpty(), !visibleAfter);
    }

    // Each row: the window's state is set up, then the keys are pressed one after another.
    void hideAndRestore_data() {
        QTest::addColumn<QString>("setup");  // "", "minimized", "covered" or "focus on Edit1"
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("visibleAfter");

        const QString hide = QStringLiteral("shift+F4");
        const QString restore = QStringLiteral("alt+shift+F4");
        QTest::newRow("Shift+F4 in the window itself hides it") << "" << QStringList{hide} << false;
        QTest::newRow("Shift+F4 while hidden: only the beep")
            << "" << QStringList{hide, hide} << false;
        QTest::newRow("Alt+Shift+F4 brings it back, silently")
            << "" << QStringList{hide, restore} << true;
        QTest::newRow("minimized, hidden, back in its normal state")
            << "minimized" << QStringList{hide, restore} << true;
        QTest::newRow("minimized, back in its normal state")
            << "minimized" << QStringList{restore} << true;
        QTest::newRow("covered by another program, comes to the front")
            << "covered" << QStringList{restore} << true;
        QTest::newRow("in front already, the focus goes to the countries")
            << "focus on Edit1" << QStringList{restore} << true;
    }

    void hideAndRestore() {
        QFETCH(QString, setup);
        QFETCH(QStringList, keys);
        QFETCH(bool, visibleAfter);

        startForm();
        watcher_->clear();
        std::unique_ptr<OtherProgram> other;
        if (setup == QStringLiteral("minimized")) {
            form_->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(kTitle).isEmpty(), 15000);
        } else if (setup == QStringLiteral("covered")) {
            other = std::make_unique<OtherProgram>();
            QVERIFY(other->hasFocus());
        } else if (setup == QStringLiteral("focus on Edit1")) {
            form_->Edit1->setFocus();
            QCOMPARE(QApplication::focusWidget(), form_->Edit1);
        }
        for (const QString& key : keys) {
            QVERIFY(monitor_->waitForSilence(500ms, 10s));
            const auto pressed = Clock::now();
            press(key);
            // Shift+F4 beeps and hides, hidden or not; Alt+Shift+F4 never beeps.
            const bool hides = key == QStringLiteral("shift+F4");
            QTRY_COMPARE_WITH_TIMEOUT(form_->isVisible(), !hides, 15000);
            if (hides) {
                QVERIFY2(heardAfter(pressed), "no beep");
            } else {
                QVERIFY2(silentAfter(pressed), "a beep");
            }
        }

        QVERIFY(watcher_->boxes().isEmpty());
        if (visibleAfter) {
            QTRY_VERIFY_WITH_TIMEOUT(shownInFront(), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), form_->ListBox1, 15000);
            QVERIFY(!form_->isMinimized());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(kTitle).isEmpty(), 15000);
        }
    }

    // While the window is hidden its own keys and the menu's shortcuts reach nothing of ours.
    void keysDoNothingWhileHidden() {
        startForm();
        watcher_->clear();
        press(QStringLiteral("shift+F4"));
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 15000);
        // Each would show a notice with nothing selected.
        for (const QString& key : {QStringLiteral("Return"), QStringLiteral("F2"),
                                   QStringLiteral("Escape"), QStringLiteral("ctrl+1")}) {
            press(key);
        }
        QTest::qWait(1000);
        QVERIFY(watcher_->boxes().isEmpty());
        QVERIFY(!form_->isVisible());
        // The hot keys still act.
        press(QStringLiteral("alt+shift+F2"));
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts(), QStringList{kNothingToStop}, 15000);
        QVERIFY(!form_->isVisible());
    }

    // Each row: another program holds one combination when the window is created; the other
    // three act.
    void heldByAnotherProgram_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("atStart");
        QTest::newRow("none") << "" << QStringList{};
        QTest::newRow("Alt+Shift+F3")
            << "alt+shift+F3" << QStringList{"Unable to assign alt-Shift-F3 as hotkey."};
        QTest::newRow("Alt+Shift+F2")
            << "alt+shift+F2" << QStringList{"Unable to assign alt-Shift-F2 as hotkey."};
        QTest::newRow("Alt+Shift+F4")
            << "alt+shift+F4" << QStringList{"Unable to assign alt-Shift-F4 as hotkey."};
        QTest::newRow("Shift+F4") << "shift+F4"
                                  << QStringList{"Unable to assign Shift-F4 as hotkey."};
    }

    void heldByAnotherProgram() {
        QFETCH(QString, held);
        QFETCH(QStringList, atStart);

        std::unique_ptr<KeyHolder> holder;
        if (!held.isEmpty()) {
            holder = std::make_unique<KeyHolder>(QStringList{held});
            QCOMPARE(holder->answers(), QStringList{held + QStringLiteral(" ok")});
        }
        startForm();
        QCOMPARE(watcher_->texts(), atStart);
        watcher_->clear();

        // Nothing is selected, so the first two answer with their notices.
        const auto acts = [&](const char* combo) { return held != QLatin1String(combo); };
        const QStringList afterF3 =
            acts("alt+shift+F3") ? QStringList{kNoCountry, kNoCity} : QStringList{};
        press(QStringLiteral("alt+shift+F3"));
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts(), afterF3, 15000);
        watcher_->clear();
        const QStringList afterF2 =
            acts("alt+shift+F2") ? QStringList{kNothingToStop} : QStringList{};
        press(QStringLiteral("alt+shift+F2"));
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts(), afterF2, 15000);
        watcher_->clear();
        press(QStringLiteral("shift+F4"));
        const bool hidden = acts("shift+F4");
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindow(kTitle).isEmpty(), hidden, 15000);
        // Without Alt+Shift+F4 a hidden window stays hidden for the rest of the run.
        press(QStringLiteral("alt+shift+F4"));
        QTRY_COMPARE_WITH_TIMEOUT(form_->isVisible(), !hidden || acts("alt+shift+F4"), 15000);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    void releasedWhenTheWindowIsDestroyed() {
        startForm();
        QVERIFY(watcher_->boxes().isEmpty());
        form_.reset();
        const KeyHolder holder(kAllCombos);
        QStringList expected;
        for (const QString& combo : kAllCombos) {
            expected << combo + QStringLiteral(" ok");
        }
        QCOMPARE(holder.answers(), expected);
    }
};

QTEST_MAIN(TestHotKeys)
#include "e2e_hotkeys.moc"
