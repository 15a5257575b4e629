// SPDX-License-Identifier: GPL-3.0-or-later
// The four system-wide hot keys through the desktop portal's global shortcuts, as on a Wayland
// desktop: the real main window and its real backend against a stand-in for the portal on the
// session bus, since no real portal can run here. The window runs on Qt's offscreen platform,
// where no X server sees its keys, so the portal is the backend chosen, as it is on Wayland. The
// beep and the forecast are heard on the sound server's monitor.
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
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
#include "support/portal_stand_in.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;

namespace {

const QString kNoCountry = QStringLiteral("Вы не выбрали страну");
const QString kNoCity = QStringLiteral("Вы не выбрали город");
const QString kNothingToStop = QStringLiteral("Вам нечего останавливать!");
const QStringList kAllFailed{QStringLiteral("Unable to assign alt-Shift-F3 as hotkey."),
                             QStringLiteral("Unable to assign alt-Shift-F2 as hotkey."),
                             QStringLiteral("Unable to assign alt-Shift-F4 as hotkey."),
                             QStringLiteral("Unable to assign Shift-F4 as hotkey.")};

// The shortcuts as the program asks the portal for them: id and preferred trigger.
QStringList askedFor(const QJsonArray& shortcuts) {
    QStringList asked;
    for (const auto& shortcut : shortcuts) {
        const QJsonArray pair = shortcut.toArray();
        asked << pair.at(0).toString() + QLatin1Char(' ') +
                     pair.at(1).toObject().value(QStringLiteral("preferred_trigger")).toString();
    }
    return asked;
}

bool describedInRussian(const QJsonArray& shortcuts) {
    return std::all_of(shortcuts.begin(), shortcuts.end(), [](const QJsonValue& shortcut) {
        const QString text =
            shortcut.toArray().at(1).toObject().value(QStringLiteral("description")).toString();
        return text.contains(QRegularExpression(QStringLiteral("^[А-ЯЁ][а-яё ]+$")));
    });
}

const QStringList kAsked{QStringLiteral("play ALT+SHIFT+F3"), QStringLiteral("stop ALT+SHIFT+F2"),
                         QStringLiteral("restore ALT+SHIFT+F4"), QStringLiteral("hide SHIFT+F4")};

}  // namespace

class TestPortalHotKeys final : public QObject, private LiveWindow {
    Q_OBJECT

  private:
    std::unique_ptr<PortalStandIn> portal_;

    bool startPortal(const QStringList& options = {}) {
        portal_ = std::make_unique<PortalStandIn>(options);
        if (!portal_->isRunning()) {
            qWarning("%s", qPrintable(portal_->errorString()));
        }
        return portal_->isRunning();
    }

    // Creates the main window with this session's backends; the boxes of its start stay recorded.
    void startForm() { QVERIFY(startWindow()); }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        const QString speech = forecastMp3(
            QStringLiteral("Москва. Сегодня облачно, временами дождь, ветер северный, умеренный."),
            // Longer than any wait below, so that only a pause stops it.
            30s);
        QVERIFY(server_->serve(QStringLiteral("moscow_0.mp3"), speech));
        QVERIFY(startMonitor());
    }

    void init() {
        QVERIFY(makeProgramFolder({{QStringLiteral("Россия"), QStringLiteral("Москва"),
                                    QStringLiteral("moscow_0.mp3")}}));
        QVERIFY(monitor_->waitForSilence(500ms, 15s));
    }

    void cleanup() {
        closeWindow();
        portal_.reset();
    }

    // Each row: how the portal answers; the boxes shown at start, in the order of the ids.
    void registration_data() {
        QTest::addColumn<bool>("portalRuns");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("atStart");
        QTest::addColumn<bool>("bindAsked");

        QTest::newRow("the four bound") << true << QStringList{} << QStringList{} << true;
        QTest::newRow("two held by other programs")
            << true << QStringList{"--refuse", "stop", "--refuse", "hide"}
            << QStringList{kAllFailed.at(1), kAllFailed.at(3)} << true;
        QTest::newRow("the user declines")
            << true << QStringList{"--decline"} << kAllFailed << true;
        // Plasma opens its settings on BindShortcuts, which the program need not ask for then.
        QTest::newRow("bound at creation, as by KDE Plasma 5.27")
            << true << QStringList{"--bind-at-create"} << QStringList{} << false;
        QTest::newRow("a portal without global shortcuts")
            << true << QStringList{"--no-interface"} << kAllFailed << false;
        QTest::newRow("no portal on the bus") << false << QStringList{} << kAllFailed << false;
        QTest::newRow("a portal that never answers")
            << true << QStringList{"--silent"} << kAllFailed << false;
    }

    void registration() {
        QFETCH(bool, portalRuns);
        QFETCH(QStringList, options);
        QFETCH(QStringList, atStart);
        QFETCH(bool, bindAsked);

        if (portalRuns) {
            QVERIFY(startPortal(options));
        }
        startForm();
        QCOMPARE(watcher_->texts(), atStart);
        if (!portalRuns || options.contains(QStringLiteral("--no-interface"))) {
            return;
        }

        const auto created = portal_->events(QStringLiteral("create-session"));
        QCOMPARE(created.size(), 1);
        const QJsonObject createOptions =
            created.first().value(QStringLiteral("options")).toObject();
        // The same session token in every run, under which KDE Plasma keeps the user's triggers.
        QCOMPARE(createOptions.value(QStringLiteral("session_handle_token")).toString(),
                 QStringLiteral("brisolt"));
        const auto bound = portal_->events(QStringLiteral("bind"));
        QCOMPARE(bound.size(), bindAsked ? 1 : 0);
        const QJsonArray shortcuts =
            bindAsked ? bound.first().value(QStringLiteral("shortcuts")).toArray()
                      : createOptions.value(QStringLiteral("shortcuts")).toArray();
        if (!options.contains(QStringLiteral("--silent"))) {
            QCOMPARE(askedFor(shortcuts), kAsked);
            QVERIFY(describedInRussian(shortcuts));
        }

        // The window ends its session when it goes.
        form_.reset();
        if (!options.contains(QStringLiteral("--silent"))) {
            QTRY_COMPARE_WITH_TIMEOUT(
                portal_->events(QStringLiteral("session-closed-by-client")).size(), 1, 10000);
        }
    }

    // Each row: the portal reports one shortcut while another program has the focus.
    void activated_data() {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("selected");   // a country and a locality selected first
        QTest::addColumn<bool>("playFirst");  // and their forecast playing
        QTest::addColumn<bool>("hiddenFirst");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("newRequests");
        QTest::addColumn<bool>("beep");  // heard first; not checked over a forecast
        QTest::addColumn<bool>("playingAfter");
        QTest::addColumn<bool>("visibleAfter");

        QTest::newRow("play") << "play" << true << false << false << QStringList{} << 1 << true
                              << true << true;
        QTest::newRow("play with nothing chosen")
            << "play" << false << false << false << QStringList{kNoCountry, kNoCity} << 0 << true
            << false << true;
        QTest::newRow("stop") << "stop" << true << true << false << QStringList{} << 0 << false
                              << false << true;
        QTest::newRow("stop with nothing chosen")
            << "stop" << false << false << false << QStringList{kNothingToStop} << 0 << true
            << false << true;
        QTest::newRow("hide; the forecast goes on")
            << "hide" << true << true << false << QStringList{} << 0 << false << true << false;
        QTest::newRow("restore, silently")
            << "restore" << false << false << true << QStringList{} << 0 << false << false << true;
        QTest::newRow("a shortcut the program never asked for")
            << "record" << false << false << false << QStringList{} << 0 << false << false << true;
    }

    void activated() {
        QFETCH(QString, shortcut);
        QFETCH(bool, selected);
        QFETCH(bool, playFirst);
        QFETCH(bool, hiddenFirst);
        QFETCH(QStringList, messages);
        QFETCH(int, newRequests);
        QFETCH(bool, beep);
        QFETCH(bool, playingAfter);
        QFETCH(bool, visibleAfter);

        QVERIFY(startPortal());
        startForm();
        QVERIFY(watcher_->boxes().isEmpty());
        if (selected) {
            form_->ListBox1->setItemIndex(0);
            form_->ListBox1Click();
            form_->ListBox2->setItemIndex(0);
        }
        if (playFirst) {
            form_->Button1Click();
            QVERIFY(settled());
            QVERIFY(playing());
        }
        if (hiddenFirst) {
            form_->Button3Click();
            QVERIFY(!form_->isVisible());
        } else {
            // The focus elsewhere, so that a restore must bring it to the country list.
            form_->Edit1->setFocus();
        }
        QVERIFY(monitor_->waitForSilence(500ms, 10s) || playFirst);
        const int mark = server_->lastConnection();
        bool heardBeforeFirstBox = false;
        const auto pressed = Clock::now();
        watcher_->setOnBox([&](QMessageBox*) {
            if (watcher_->boxes().size() == 1) {
                heardBeforeFirstBox = monitor_->firstLoudAfter(pressed, 3s).has_value();
            }
        });

        portal_->order(QStringLiteral("activate ") + shortcut);
        QTRY_VERIFY_WITH_TIMEOUT(!portal_->events(QStringLiteral("activated")).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(watcher_->texts(), messages, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(server_->requestsAfter(mark).size(), newRequests, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(form_->isVisible(), visibleAfter, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(playing(), playingAfter, 15000);
        if (beep) {
            QVERIFY2(monitor_->firstLoudAfter(pressed, 3s).has_value(), "no beep");
            if (!messages.isEmpty()) {
                QVERIFY2(heardBeforeFirstBox, "the beep came after the first message");
            }
        } else if (!playFirst && !playingAfter) {
            QVERIFY2(!monitor_->soundBetween(pressed, pressed + 1500ms), "a beep");
        }
        if (playingAfter) {
            QVERIFY2(monitor_->firstLoudAfter(Clock::now(), 3s).has_value(),
                     "the forecast is not heard");
        } else {
            QVERIFY2(monitor_->waitForSilence(1s, 10s), "the sound goes on");
        }
        if (shortcut == QStringLiteral("restore")) {
            QTRY_COMPARE(form_->focusWidget(), form_->ListBox1);
        }
    }

    // Each row: the portal loses the session; the window's combinations are bound again in a new
    // one and act as before.
    void sessionRecreated_data() {
        QTest::addColumn<bool>("restartPortal");
        QTest::newRow("the portal closes the session") << false;
        QTest::newRow("the portal restarts") << true;
    }

    void sessionRecreated() {
        QFETCH(bool, restartPortal);

        QVERIFY(startPortal());
        startForm();
        QVERIFY(watcher_->boxes().isEmpty());
        QCOMPARE(portal_->events(QStringLiteral("bind")).size(), 1);
        if (restartPortal) {
            portal_.reset();
            QVERIFY(startPortal());
        } else {
            portal_->order(QStringLiteral("close"));
            QTRY_COMPARE_WITH_TIMEOUT(portal_->events(QStringLiteral("closed")).size(), 1, 10000);
        }
        const int bindsBefore = restartPortal ? 0 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(portal_->events(QStringLiteral("bind")).size(), bindsBefore + 1,
                                  15000);
        QCOMPARE(askedFor(portal_->events(QStringLiteral("bind"))
                              .last()
                              .value(QStringLiteral("shortcuts"))
                              .toArray()),
                 kAsked);

        portal_->order(QStringLiteral("activate hide"));
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 15000);
        portal_->order(QStringLiteral("activate restore"));
        QTRY_VERIFY_WITH_TIMEOUT(form_->isVisible(), 15000);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // Each row: the real program on an X server, with and without a Wayland session around it.
    // Under XWayland a grab would succeed and stay deaf while a Wayland window has the focus.
    void backendOnAnXServer_data() {
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<bool>("portalAsked");
        QTest::newRow("an X session: grabs") << false << false;
        QTest::newRow("XWayland on a Wayland session: the portal") << true << true;
    }

    void backendOnAnXServer() {
        QFETCH(bool, waylandSession);
        QFETCH(bool, portalAsked);

        QVERIFY(startPortal());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (waylandSession) {
            // Names no compositor: the program stays on the X server.
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                               QStringLiteral("brisolt-test-no-compositor"));
        }
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder_->path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
        QVERIFY(program.waitForStarted(10000));
        // The window is shown once the hot keys are registered.
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(mainWindowTitle()).isEmpty(), 20000);
        QCOMPARE(portal_->events(QStringLiteral("bind")).size(), portalAsked ? 1 : 0);
        // Closed, not killed: the program's own end (and a sanitizer build's leak check) runs.
        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), mainWindowTitle()});
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end when its window was closed");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

int main(int argc, char* argv[]) {
    // No X server sees the window's keys here, as on Wayland.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPortalHotKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "e2e_portal_hotkeys.moc"
