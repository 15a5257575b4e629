// SPDX-License-Identifier: GPL-3.0-or-later
// The listener's keys in the real main window, pressed through the X server (XTEST) from each of
// its controls, with the Latin and the Russian keyboard layout: speed, pause and continue, 5 s back
// and forward, the forecast's text. Heard on the null sink's monitor: the forecast is a tone
// whose frequency tells the second played.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <chrono>
#include <memory>

#include "app/forecast_text_window.h"
#include "app/unit1.h"
#include "help/unit2.h"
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

// Runs the real window on a small program folder, puts a forecast at a known place, sends keys and
// compares what is then said, heard or focused. The data rows of keys() pair each key with checks
// in a small text form that holds() reads, so a further case there is usually just another row.
// Sound checks rest on the served file, whose pitch gives the second being played. init() makes a
// folder and a window for each test row, while the server, the sound recorder and the dialog
// closer start once and are shared. The window lives in the test's own process, so a key sent from
// outside takes effect only when the test lets events run.
constexpr int kSeconds = 8;
// Second k of the forecast sounds at 300 + 100 k Hz.
double stepFrequency(int second) {
    // Neighbouring seconds lie 100 Hz apart: second 2 is 500 Hz and second 7, the last of the
    // eight, is 1000 Hz.
    return 300.0 + 100.0 * second;
}

// Compared whole with the window's text and with the clipboard, so the line breaks count too.
const QString kText = QStringLiteral(
    "Москва, сегодня и завтра.\nСегодня облачно, без осадков.\nТемпература плюс восемь.");

// Takes xdotool's own key names, such as "alt+Right" or "ctrl+Cyrillic_ie". No window is named, so
// the key goes to whichever one has the X focus: wait for the right window or control first.
void press(const QString& keys) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Changes the layout of the whole X server, not of one window, so it outlasts the test row unless
// cleanup() sets it back.
void setLayout(const QString& layout) {
    runTool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout});
}

}  // namespace

class TestListenerKeys final : public QObject, private LiveWindow {
    Q_OBJECT

  private:
    // Turns the control names used in the rows into widgets. A name not listed here falls through
    // to ListBox2, so a misspelt one raises no error.
    QWidget* control(const QString& name) const {
        if (name == QLatin1String("ListBox1")) {
            return form_->ListBox1;
        }
        if (name == QLatin1String("Edit1")) {
            return form_->Edit1;
        }
        if (name == QLatin1String("Button1")) {
            return form_->Button1;
        }
        return form_->ListBox2;
    }

    // Москва's forecast, paused at 2.5 s: a place known in advance for the keys that follow.
    bool playMoscowPausedAt2500() {
        form_->ListBox1->setItemIndex(0);
        form_->ListBox1Click();
        form_->ListBox2->setItemIndex(0);
        form_->ListBox2->setFocus();
        // Taken before the click, so that sound which begins while the click is still being
        // handled counts as well.
        const Clock::time_point asked = Clock::now();
        form_->Button1Click();
        if (!settled() || !monitor_->firstLoudAfter(asked, 5s)) {
            return false;
        }
        // Pausing comes before the seek: the position then stays at exactly 2.5 s, which
        // helpWindowKeepsItsAltArrows() compares to the millisecond. From here 5 s forward gives
        // 7.5 s, still inside the 8 s file, and 5 s back would pass the start.
        form_->Button2Click();
        form_->player().SeekStream(2500ms);
        return monitor_->waitForSilence(300ms, 5s);
    }

    // Second second of the forecast heard within 1.5 s of from, in one 100 ms stretch.
    bool heardSecond(Clock::time_point from, int second) {
        // The tolerance of 3 % is 9 Hz at 300 Hz and 30 Hz at 1000 Hz, well under the 100 Hz
        // between seconds, so a neighbouring second cannot pass for the one expected.
        const double expected = stepFrequency(second);
        // The stretches overlap by half so that a short tone is not missed. Continued from 2.5 s
        // at triple speed, second 2 lasts only 0.5 / 3 s, about 167 ms; with a start every 50 ms
        // at least one 100 ms stretch falls wholly inside it.
        for (auto at = from; at < from + 1500ms; at += 50ms) {
            if (std::abs(monitor_->frequencyBetween(at, at + 100ms) - expected) < expected * 0.03) {
                return true;
            }
        }
        qWarning("second %d (%.0f Hz) not heard", second, expected);
        return false;
    }

    // The check after a key: "said:TEXT", "heard:N", "sound", "silent", "window:TITLE" (the active
    // window), "focus:NAME", "dialog:TITLE" (a modal dialog, closed then), "box:TEXT" (the last
    // box began so), "item:N" (the locality list's current item), "speed:N".
    bool holds(const QString& expectation, Clock::time_point pressed) {
        // Only the first colon divides the kind from the value, so a value may hold colons itself.
        // Semicolons are already split off by the callers. In the checks below a failure goes
        // through failed(), which logs what was found and gives false, so the result of the whole
        // expression is false.
        const QString kind = expectation.section(u':', 0, 0);
        const QString value = expectation.section(u':', 1);
        if (kind == QLatin1String("said")) {
            // Passes at once if the status already reads so; a row that expects the same words
            // twice running would not prove that the second key did anything.
            return QTest::qWaitFor([&] { return form_->statusText() == value; }, 3000) ||
                   failed(expectation, form_->statusText());
        }
        if (kind == QLatin1String("heard")) {
            // Lets the window handle the key before its sound is looked for. The search still
            // begins at the moment of the press, so nothing heard during this wait is lost.
            QTest::qWait(100);
            return heardSecond(pressed, value.toInt());
        }
        if (kind == QLatin1String("sound")) {
            QTest::qWait(100);  // the key is taken meanwhile
            return monitor_->firstLoudAfter(pressed, 2s).has_value() ||
                   failed(expectation, QStringLiteral("silence"));
        }
        if (kind == QLatin1String("silent")) {
            QTest::qWait(300);
            // The first 300 ms after the press are left out, as the sound needs a moment to stop;
            // only the half second after them must be quiet.
            return !monitor_->soundBetween(pressed + 300ms, pressed + 800ms) ||
                   failed(expectation, QStringLiteral("sound"));
        }
        if (kind == QLatin1String("window")) {
            return QTest::qWaitFor(
                       [&] {
                           // There may be no active window for a moment while one gives way to
                           // another, so null is ruled out before the title is read.
                           return QApplication::activeWindow() != nullptr &&
                                  QApplication::activeWindow()->windowTitle() == value;
                       },
                       5000) ||
                   failed(expectation, QApplication::activeWindow() != nullptr
                                           ? QApplication::activeWindow()->windowTitle()
                                           : QStringLiteral("none"));
        }
        if (kind == QLatin1String("focus")) {
            return QTest::qWaitFor([&] { return QApplication::focusWidget() == control(value); },
                                   3000) ||
                   failed(expectation, QStringLiteral("elsewhere"));
        }
        if (kind == QLatin1String("dialog")) {
            // Looks through all titles noted since init(), not just the latest, because the dialog
            // itself is closed again within moments of appearing.
            return QTest::qWaitFor([&] { return dialogs_.contains(value); }, 5000) ||
                   failed(expectation, dialogs_.join(u','));
        }
        if (kind == QLatin1String("box")) {
            // Only the beginning of the last box's text is compared, so the rest of the message
            // may vary.
            const auto shown = [&] {
                const QStringList texts = watcher_->texts();
                return !texts.isEmpty() && texts.last().startsWith(value);
            };
            return QTest::qWaitFor(shown, 5000) ||
                   failed(expectation, watcher_->texts().join(u','));
        }
        if (kind == QLatin1String("item")) {
            // A fixed wait rather than polling: the rows expect the item to stay as it was, and
            // polling would pass before the key had a chance to move it.
            QTest::qWait(100);
            return form_->ListBox2->itemIndex() == value.toInt() ||
                   failed(expectation, QString::number(form_->ListBox2->itemIndex()));
        }
        if (kind == QLatin1String("speed")) {
            // Read without waiting, so in a row it belongs after a "said:" check, which has
            // already waited for the key to be handled.
            return form_->speed() == value.toInt() ||
                   failed(expectation, QString::number(form_->speed()));
        }
        return failed(expectation, QStringLiteral("an unknown check"));
    }

    // Always false, so that it can end a check as "condition || failed(...)"; it is evaluated only
    // when the condition did not hold.
    static bool failed(const QString& expectation, const QString& found) {
        qWarning("%s: found %s", qPrintable(expectation), qPrintable(found));
        return false;
    }

    QStringList dialogs_;  // the titles of the modal dialogs seen, each closed at once
    QTimer dialogCloser_;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        QList<double> steps;
        // One tone per second, 300 to 1000 Hz. Changing the length also moves the ends that the
        // rows count on: 2.5 + 5 s must stay inside the file and 2.5 + 10 s beyond it.
        for (int second = 0; second < kSeconds; ++second) {
            steps.append(stepFrequency(second));
        }
        QVERIFY(server_->serve(QStringLiteral("moscow_0.mp3"), toneMp3(steps)));
        QVERIFY(server_->serve(QStringLiteral("tver_0.mp3"), toneMp3({500, 500})));
        QTemporaryDir text;
        QFile file(text.filePath(QStringLiteral("moscow_0.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file ends with a line break that kText lacks, and the tests expect kText exactly:
        // the final break must not show in the text window.
        file.write(kText.toUtf8() + '\n');
        // Closing writes out what is still buffered, so the file is complete on disk before it is
        // handed to the server.
        file.close();
        QVERIFY(server_->serve(QStringLiteral("moscow_0.txt"), file.fileName()));
        QVERIFY(startMonitor());
        // A dialog that a key opens is seen and closed, so that the test goes on.
        dialogCloser_.setInterval(50);
        connect(&dialogCloser_, &QTimer::timeout, this, [this] {
            // Runs inside the dialog's own event loop too, which is why it can end a dialog while
            // the window waits for it. Message boxes are also QDialogs but are passed over here:
            // their texts are read from watcher_.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                dialog != nullptr && qobject_cast<QMessageBox*>(dialog) == nullptr) {
                dialogs_ << dialog->windowTitle();
                dialog->reject();
            }
        });
        dialogCloser_.start();
    }

    void init() {
        QVERIFY(makeProgramFolder(
            {{QStringLiteral("Россия"), QStringLiteral("Москва"), QStringLiteral("moscow_0.mp3")},
             {QStringLiteral("Россия"), QStringLiteral("Тверь"), QStringLiteral("tver_0.mp3")}}));
        // Sound left from the row before would be taken for this row's, so the window starts only
        // after a quiet stretch.
        QVERIFY(monitor_->waitForSilence(300ms, 10s));
        QVERIFY(startWindow());
        // Forgets boxes and dialogs noted so far, start-up included, so that the checks see only
        // what the test itself brings up.
        watcher_->clear();
        dialogs_.clear();
    }

    void cleanup() {
        // Qt Test calls cleanup() after a failed row as well, so a Russian layout does not leak
        // into the next one.
        setLayout(QStringLiteral("us"));
        closeWindow();
    }

    // Each row: the control that has the focus, the keyboard layout, then keys pressed one by one,
    // each with what must hold after it (checks joined by ";"). The forecast is paused at 2.5 s.
    void keys_data() {
        // The lists "keys" and "checks" are walked by one index and must be equally long. Worked
        // through from 2.5 s: one alt+Right gives 7.5 s, heard as second 7; two give 12.5 s, past
        // the end at 8 s; alt+Left gives the start, heard as second 0.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("checks");
        QTest::newRow("F3 continues, F3 pauses")
            << "ListBox2"
            << "us" << QStringList{"F3", "F3"}
            << QStringList{"said:Продолжение;heard:2", "said:Пауза;silent"};
        QTest::newRow("F2's pause continued by F3, in the search field")
            << "Edit1"
            << "us" << QStringList{"F3", "F2", "F3"}
            << QStringList{"said:Продолжение;heard:2", "silent", "sound"};
        QTest::newRow("forward while paused, then continue")
            << "ListBox1"
            << "us" << QStringList{"alt+Right", "F3"}
            << QStringList{"silent", "said:Продолжение;heard:7"};
        QTest::newRow("back while playing, to the start")
            << "Button1"
            << "us" << QStringList{"F3", "alt+Left"}
            << QStringList{"heard:2", "said:Начало прогноза;heard:0"};
        QTest::newRow("forward past the end")
            << "Edit1"
            << "us" << QStringList{"alt+Right", "alt+Right", "F3"}
            << QStringList{"silent", "said:Конец прогноза;silent", "said:Продолжение"};
        // Six steps lead from 100 to 300 and the seventh is refused. The last check wants 500 Hz
        // at triple speed, so faster playing must not raise the pitch.
        QTest::newRow("faster to the fastest, the list's item kept")
            << "ListBox2"
            << "us" << QStringList{"ctrl+Up", "ctrl+Up", "ctrl+Up", "ctrl+Up",
                                   "ctrl+Up", "ctrl+Up", "ctrl+Up", "F3"}
            << QStringList{"said:Скорость один с четвертью;item:0", "said:Скорость полтора",
                           "said:Скорость один и три четверти",     "said:Скорость два",
                           "said:Скорость два с половиной",         "said:Скорость три;speed:300",
                           "said:Быстрее нельзя;speed:300;item:0",  "heard:2"};
        QTest::newRow("slower to the slowest, in the search field")
            << "Edit1"
            << "us" << QStringList{"ctrl+Down", "ctrl+Down", "ctrl+Up", "F3"}
            << QStringList{"said:Скорость три четверти", "said:Медленнее нельзя;speed:75",
                           "said:Обычная скорость;speed:100", "heard:2"};
        // The Cyrillic names stand for the letters on the Latin T, F, N and U keys, so the
        // shortcuts must work by the key's place and not by the letter typed.
        QTest::newRow("Russian layout")
            << "ListBox2"
            << "ru,us"
            << QStringList{"F3",     "ctrl+Up",         "alt+Left",         "ctrl+Cyrillic_ie",
                           "Escape", "ctrl+Cyrillic_a", "ctrl+Cyrillic_te", "ctrl+Cyrillic_ghe"}
            << QStringList{"said:Продолжение;heard:2",
                           "said:Скорость один с четвертью",
                           "said:Начало прогноза;heard:0",
                           "window:Текст прогноза",
                           "focus:ListBox2",
                           "focus:ListBox2;item:0",
                           "dialog:Добавить населённый пункт",
                           "box:Сервер обновлений не задан"};
    }

    void keys() {
        QFETCH(QString, focus);
        QFETCH(QString, layout);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, checks);
        QVERIFY(playMoscowPausedAt2500());
        setLayout(layout);
        // Comes after playMoscowPausedAt2500(), which puts the focus in ListBox2 and would undo
        // it.
        control(focus)->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == control(focus); }));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Taken before the key is sent, since running the tool takes time and the sound may
            // change before it returns. All checks of this key count from this one moment.
            const Clock::time_point pressed = Clock::now();
            press(keys[i]);
            for (const QString& check : checks[i].split(u';')) {
                QVERIFY2(holds(check, pressed), qPrintable(keys[i] + QStringLiteral(": ") + check));
            }
        }
    }

    // Ctrl+T from each control: the text beside the forecast, read from its start; copied whole;
    // Esc closes the window and the focus is back where it was.
    void textWindow_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("locality");  // played first; none: nothing played yet
        QTest::addColumn<QString>("shown");
        const QString none = QStringLiteral("Текст прогноза не получен: ");
        QTest::newRow("the forecast's text") << "ListBox2"
                                             << "Москва" << kText;
        QTest::newRow("from the search field") << "Edit1"
                                               << "Москва" << kText;
        QTest::newRow("none on the server")
            << "ListBox1"
            << "Тверь" << none + QStringLiteral("на сервере нет текста этого прогноза");
        QTest::newRow("nothing played yet")
            << "ListBox2" << QString() << QStringLiteral("Прогноз ещё не звучал");
    }

    void textWindow() {
        QFETCH(QString, focus);
        QFETCH(QString, locality);
        QFETCH(QString, shown);
        if (!locality.isEmpty()) {
            form_->ListBox1->setItemIndex(0);
            form_->ListBox1Click();
            QVERIFY(form_->ListBox2->selectString(locality));
            form_->Button1Click();
            QVERIFY(settled());
        }
        control(focus)->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == control(focus); }));
        press(QStringLiteral("ctrl+t"));
        // The time passed is not used by the "window" and "focus" checks, which simply poll.
        QVERIFY(holds(QStringLiteral("window:Текст прогноза"), Clock::now()));
        ForecastTextWindow* window = form_->textWindow();
        QVERIFY(window != nullptr);
        // Polled, as the text may arrive after the window is shown.
        QTRY_COMPARE(window->text(), shown);
        QCOMPARE(QApplication::focusWidget(), window->textEdit());
        // Must be checked before ctrl+a below, which moves the cursor.
        QCOMPARE(window->textEdit()->textCursor().position(), 0);
        QVERIFY(window->textEdit()->isReadOnly());
        press(QStringLiteral("ctrl+a"));
        press(QStringLiteral("ctrl+c"));
        QTRY_COMPARE(QApplication::clipboard()->text(), shown);
        press(QStringLiteral("Escape"));
        // The pointer is still used after Esc, so closing may only hide the window, not delete it.
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(holds(QStringLiteral("focus:") + focus, Clock::now()));
        QVERIFY(form_->isVisible());
        // Even when there is no text to show, the reason appears in the text window itself and no
        // message box opens.
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // The forecast's keys act in the text window as in the main window.
    void keysInTheTextWindow() {
        QVERIFY(playMoscowPausedAt2500());
        press(QStringLiteral("ctrl+t"));
        QVERIFY(holds(QStringLiteral("window:Текст прогноза"), Clock::now()));
        QTRY_COMPARE(form_->textWindow()->text(), kText);
        // The place goes from 2.5 s to 7.5 s in silence, sounds from there as second 7, then drops
        // 5 s while playing and is heard as second 2. The half second left after 7.5 s is all the
        // time the third key has before the end.
        for (const auto& [key, check] :
             {std::pair{"alt+Right", "silent"}, std::pair{"F3", "said:Продолжение;heard:7"},
              std::pair{"alt+Left", "heard:2"}, std::pair{"F3", "said:Пауза;silent"}}) {
            const Clock::time_point pressed = Clock::now();
            press(QString::fromUtf8(key));
            for (const QString& one : QString::fromUtf8(check).split(u';')) {
                QVERIFY2(holds(one, pressed), qPrintable(QString::fromUtf8(key) + u' ' + one));
            }
        }
        // The keys must act on the forecast without bringing the main window to the front.
        QCOMPARE(QApplication::activeWindow(), form_->textWindow());
    }

    // The help window keeps Alt+Left and Alt+Right for its own back and forward: the forecast
    // stays where it was.
    void helpWindowKeepsItsAltArrows() {
        QVERIFY(playMoscowPausedAt2500());
        QTemporaryDir pages;
        const QString first = pages.filePath(QStringLiteral("first.htm"));
        const QString second = pages.filePath(QStringLiteral("second.htm"));
        // Each file object closes at the end of its turn, so both pages are on disk before the
        // browser opens them.
        for (const QString& page : {first, second}) {
            QFile file(page);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html><body><p>" + page.toUtf8() + "</p></body></html>");
        }
        TForm2 help;
        form_->setHelpWindow(&help);
        help.showHelp();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        // Two pages in a row give the browser a history, without which Alt+Left would have nowhere
        // to go.
        help.WebBrowser1->setSource(QUrl::fromLocalFile(first));
        help.WebBrowser1->setSource(QUrl::fromLocalFile(second));
        help.WebBrowser1->setFocus();
        const QString said = form_->statusText();
        press(QStringLiteral("alt+Left"));
        QTRY_COMPARE(help.WebBrowser1->source(), QUrl::fromLocalFile(first));
        press(QStringLiteral("alt+Right"));
        QTRY_COMPARE(help.WebBrowser1->source(), QUrl::fromLocalFile(second));
        // Both keys together would not cancel out if the forecast took them: 2.5 s back by 5 s
        // stops at 0, and forward from there gives 5 s. Either key alone would show too, as 0 or
        // 7.5 s.
        QCOMPARE(form_->player().position(), 2500ms);
        QCOMPARE(form_->statusText(), said);
    }

    // The speed chosen is the speed of the next start; [FORM1] stays as it was written.
    void speedRememberedAcrossStarts() {
        // The window from init() has already read its settings, so it is dropped and another is
        // started on the file written here.
        form_.reset();
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"),
                                   "[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=1\r\n"));
        QVERIFY(startWindow());
        QCOMPARE(form_->speed(), 100);
        press(QStringLiteral("ctrl+Up"));
        press(QStringLiteral("ctrl+Up"));
        QTRY_COMPARE(form_->speed(), 150);
        // Read while the window is still open: the speed must be saved when it changes, not at
        // closing. The new section follows the old lines, which stay byte for byte, CRLF included.
        QCOMPARE(folder_->readFile(QStringLiteral("data/setings.ini")),
                 QByteArray("[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=1\r\n"
                            "[SOUND]\r\nSpeed=150\r\n"));
        form_.reset();
        QVERIFY(startWindow());
        QCOMPARE(form_->speed(), 150);
        // The window keeps the speed in percent and the player as a factor. The player must have
        // it from the start, before anything is played.
        QCOMPARE(form_->player().speed(), 1.5);
    }
};

QTEST_MAIN(TestListenerKeys)
#include "e2e_listener_keys.moc"
