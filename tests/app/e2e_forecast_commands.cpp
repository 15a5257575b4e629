// SPDX-License-Identifier: GPL-3.0-or-later
// The forecast commands through the real main window, on the real X server and sound server,
// with the forecasts served from 127.0.0.1.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/unit1.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/live_window.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "support/type_ahead.h"

namespace {

// Sorted as the lists show them: countries Беларусь, Латвия, Россия.
struct Place {
    // UTF-8 text, which init() decodes with fromUtf8 before it writes the playlists.
    const char* country;
    const char* locality;
    // Stem of the served file names, as in "tver_0.mp3". It goes through QLatin1String, so it has
    // to stay plain ASCII, and unique, since requests are told apart by it.
    const char* slug;
};
// Москва stands under two countries on purpose: a row can change the country and still find the
// same locality name, while Латвия has none. Within Россия the order Москва 0, Мурманск 1, Тверь 2
// is what the indices in searchCommand_data() count on.
constexpr Place kPlaces[] = {
    {"Беларусь", "Минск", "minsk"},     {"Беларусь", "Москва", "by_moscow"},
    {"Латвия", "Рига", "riga"},         {"Россия", "Москва", "moscow"},
    {"Россия", "Мурманск", "murmansk"}, {"Россия", "Тверь", "tver"},
};

// An empty string in a table cell means that the step is skipped: the test functions type into a
// list only when the text is not empty.
QString noSelection() {
    return {};
}

}  // namespace

// Private inheritance from LiveWindow supplies the server, folder, window and box watcher used
// below. The server is started once for the whole run, while init() and cleanup() give each data
// row its own folder and window, so no selection or playing forecast carries over. QObject has to
// stay the first base, as moc requires.
class TestForecastCommands final : public QObject, private LiveWindow {
    Q_OBJECT

  private:
    // The requests that reached the server since the last call, as their paths.
    QStringList newRequests() {
        // The mark goes in as the starting point and is moved on by the same call, so reading
        // consumes: a second call right after returns only what came in between. Keep the result
        // if it is needed twice.
        return server_->requestsAfter(seenConnections_, &seenConnections_);
    }
    // Lives as long as the test object, across rows, as does the server it refers to.
    int seenConnections_ = 0;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(startServer());
        const QString speech = forecastMp3(
            QStringLiteral("Сегодня в городе облачно, без осадков, ветер западный, слабый."));
        for (const Place& place : kPlaces) {
            // Day 0 is the forecast that Enter plays, 1 to 5 those of Ctrl+1 to Ctrl+5. Minsk thus
            // gets minsk_0.mp3 to minsk_5.mp3, all with the same speech, since the rows tell them
            // apart by request path and not by sound.
            for (int day = 0; day <= 5; ++day) {
                QVERIFY(server_->serve(
                    QStringLiteral("%1_%2.mp3").arg(QLatin1String(place.slug)).arg(day), speech));
            }
        }
    }

    // The playlists name only the day 0 files. A row that expects "/murmansk_3.mp3" therefore also
    // checks that the program derives the day's file name from "murmansk_0.mp3".
    void init() {
        QList<Playlist> playlists;
        for (const Place& place : kPlaces) {
            playlists.append({QString::fromUtf8(place.country), QString::fromUtf8(place.locality),
                              QStringLiteral("%1_0.mp3").arg(QLatin1String(place.slug))});
        }
        QVERIFY(makeProgramFolder(playlists));
        QVERIFY(startWindow());
        QCOMPARE(watcher_->boxes().size(), 0);  // the sound device opened
        // The result is dropped on purpose: this moves the mark past the requests of earlier rows.
        newRequests();
    }

    void cleanup() { closeWindow(); }

    // Each row: a forecast may play first, then the user changes the selection and gives one
    // command; the notices shown, the requests the server saw and whether sound plays afterwards.
    void commands_data() {
        QTest::addColumn<QString>("country");      // typed into the country list first
        QTest::addColumn<QString>("locality");     // typed into the locality list
        QTest::addColumn<bool>("playFirst");       // Enter with that selection before the command
        QTest::addColumn<QString>("thenCountry");  // chosen after that
        // Steps separated by commas, run in order by commands(). "Enter@Name" sends Enter to that
        // widget, and "Enter@Edit1=text" fills the field first.
        QTest::addColumn<QString>("command");
        // Texts of all message boxes of the row, in the order shown.
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("requests");  // since the first forecast
        QTest::addColumn<bool>("playingAfter");

        const QStringList none;
        const QString notChosenCity = QStringLiteral("Вы не выбрали город");
        QTest::newRow("today's forecast") << "ро"
                                          << "тв" << false << noSelection() << "Enter" << none
                                          << QStringList{"/tver_0.mp3"} << true;
        QTest::newRow("nothing chosen since start")
            << noSelection() << noSelection() << false << noSelection() << "Enter"
            << QStringList{"Вы не выбрали страну", notChosenCity} << none << false;
        // The notice does not end the command: Москва, left from the earlier choice, is then
        // looked up under Беларусь, hence both a message and a request for by_moscow_0.mp3.
        QTest::newRow("another country with the same locality")
            << "ро"
            << "мо" << true << "бе"
            << "Enter" << QStringList{notChosenCity} << QStringList{"/by_moscow_0.mp3"} << true;
        // Same path as the row above, but Латвия has no Москва, so the lookup ends in a second
        // box, no request is made and the playing stream stays.
        QTest::newRow("another country without it: the old forecast goes on")
            << "ро"
            << "мо" << true << "ла"
            << "Enter" << QStringList{notChosenCity, "File not found."} << none << true;
        QTest::newRow("day range") << "ро"
                                   << "мур" << true << noSelection() << "Ctrl+3" << none
                                   << QStringList{"/murmansk_3.mp3"} << true;
        QTest::newRow("every day range digit")
            << "бе"
            << "ми" << false << noSelection() << "Ctrl+1..5" << none
            << QStringList{"/minsk_1.mp3", "/minsk_2.mp3", "/minsk_3.mp3", "/minsk_4.mp3",
                           "/minsk_5.mp3"}
            << true;
        // Unlike Enter, a day range stops at the notice: no lookup with the earlier locality
        // follows, so there is no second message.
        QTest::newRow("day range without a locality")
            << "ро"
            << "мо" << true << "ла"
            << "Ctrl+1" << QStringList{notChosenCity} << none << true;
        QTest::newRow("F2 pauses")
            << "ро"
            << "тв" << true << noSelection() << "F2" << none << none << false;
        QTest::newRow("Shift+F2 pauses")
            << "ро"
            << "тв" << true << noSelection() << "Shift+F2" << none << none << false;
        QTest::newRow("Ctrl+F2 pauses")
            << "ро"
            << "тв" << true << noSelection() << "Ctrl+F2" << none << none << false;
        // Changing the country leaves no locality selected, and the stop command goes by that
        // selection, not by the sound: it answers with the notice and the forecast plays on.
        QTest::newRow("stop without a locality while a forecast plays")
            << "ро"
            << "тв" << true << "ла"
            << "F2" << QStringList{"Вам нечего останавливать!"} << none << true;
        // The counterpart of the row above: with a locality selected, stopping is silent even
        // though there is nothing to stop.
        QTest::newRow("stop while nothing plays")
            << "ро"
            << "тв" << false << noSelection() << "F2" << none << none << false;
        QTest::newRow("Enter on Button1 plays") << "ро"
                                                << "тв" << false << noSelection() << "Enter@Button1"
                                                << none << QStringList{"/tver_0.mp3"} << true;
        QTest::newRow("Enter on Button2 stops")
            << "ро"
            << "тв" << true << noSelection() << "Enter@Button2" << none << none << false;
        QTest::newRow("Enter on Button3 hides")
            << "ро"
            << "тв" << true << noSelection() << "Enter@Button3" << none << none << true;
        // The place typed, not the one selected.
        QTest::newRow("Enter in the search field plays what it finds")
            << "ро"
            << "мо" << false << noSelection() << "Enter@Edit1=тв" << none
            << QStringList{"/tver_0.mp3"} << true;
        // Москва is selected all the while, so a fallback to the selection would show up here as a
        // request for moscow_0.mp3.
        QTest::newRow("Enter in the search field, nothing found: nothing plays")
            << "ро"
            << "мо" << false << noSelection() << "Enter@Edit1=Тю" << none << none << false;
        // Playing again after a pause opens the forecast anew, so a second request is expected.
        // The first one was already consumed in the playFirst step.
        QTest::newRow("pause, then the same forecast again")
            << "ро"
            << "тв" << true << noSelection() << "F2,Enter" << none << QStringList{"/tver_0.mp3"}
            << true;
    }

    void commands() {
        QFETCH(QString, country);
        QFETCH(QString, locality);
        QFETCH(bool, playFirst);
        QFETCH(QString, thenCountry);
        QFETCH(QString, command);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, requests);
        QFETCH(bool, playingAfter);

        if (!country.isEmpty()) {
            typeNewSearch(form_->ListBox1, country);
        }
        if (!locality.isEmpty()) {
            typeNewSearch(form_->ListBox2, locality);
        }
        if (playFirst) {
            QTest::keyClick(form_->ListBox2, Qt::Key_Return);
            QVERIFY(settled());
            QVERIFY(playing());
            // Besides checking the count, this consumes the first forecast's request, so that the
            // comparison at the end sees only what the command caused.
            QCOMPARE(newRequests().size(), 1);
        }
        if (!thenCountry.isEmpty()) {
            typeNewSearch(form_->ListBox1, thenCountry);
        }
        // Taken before the command, to prove at the end that a command without a request left the
        // stream alone.
        const quint32 before = form_->player().currentStream();
        // Looked up once, so that in "F2,Enter" both keys go to the same widget, whatever the
        // first one does to the focus.
        QWidget* focus = QApplication::focusWidget();
        for (const QString& step : command.split(u',')) {
            if (step == QStringLiteral("Enter")) {
                QTest::keyClick(focus, Qt::Key_Return);
            } else if (step.startsWith(QStringLiteral("Enter@Edit1="))) {
                // Everything after the first "=" is the text: "Enter@Edit1=тв" gives "тв". This
                // branch has to come before the general "Enter@" one, which would match the step
                // too.
                form_->Edit1->setText(step.section(u'=', 1));
                form_->Edit1->setFocus();
                QTest::keyClick(form_->Edit1, Qt::Key_Return);
            } else if (step.startsWith(QStringLiteral("Enter@"))) {
                // Skips the six characters of "Enter@", so "Enter@Button2" looks for an object
                // named "Button2".
                QWidget* target = form_->findChild<QWidget*>(step.mid(6));
                if (target == nullptr) {
                    // Used when no child carries that object name: the step is then mapped to the
                    // form's member. The cast gives the differing widget types a common one for
                    // the conditional.
                    target = step == QStringLiteral("Enter@Button1")   ? form_->Button1
                             : step == QStringLiteral("Enter@Button2") ? form_->Button2
                             : step == QStringLiteral("Enter@Button3")
                                 ? static_cast<QWidget*>(form_->Button3)
                                 : form_->Edit1;
                }
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Return);
            } else if (step == QStringLiteral("F2")) {
                QTest::keyClick(focus, Qt::Key_F2);
            } else if (step == QStringLiteral("Shift+F2")) {
                QTest::keyClick(focus, Qt::Key_F2, Qt::ShiftModifier);
            } else if (step == QStringLiteral("Ctrl+F2")) {
                QTest::keyClick(focus, Qt::Key_F2, Qt::ControlModifier);
            } else if (step == QStringLiteral("Ctrl+1..5")) {
                for (const Qt::Key digit :
                     {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5}) {
                    QTest::keyClick(focus, digit, Qt::ControlModifier);
                    QVERIFY(settled());  // a command while one opens would replace it
                }
            } else if (step.startsWith(QStringLiteral("Ctrl+"))) {
                // "Ctrl+3" gives Key_0 + 3, which is Key_3, as the digit keys are consecutive.
                // "Ctrl+F2" and "Ctrl+1..5" have to be caught earlier: toInt() yields 0 for their
                // remainders, and Ctrl+0 would be pressed instead.
                QTest::keyClick(focus, static_cast<Qt::Key>(Qt::Key_0 + step.mid(5).toInt()),
                                Qt::ControlModifier);
            } else {
                // A misspelt step in the table fails the row instead of passing as a command that
                // did nothing.
                QFAIL(qPrintable(step));
            }
            QVERIFY(settled());
        }

        // The watcher is not cleared in this function, so an unexpected box during the selection
        // or the first forecast fails the row as well.
        QCOMPARE(watcher_->texts(), messages);
        QCOMPARE(newRequests(), requests);
        QCOMPARE(playing(), playingAfter);
        if (requests.isEmpty() && playFirst) {
            // The old forecast was neither freed nor replaced.
            QCOMPARE(form_->player().currentStream(), before);
        }
        // Only Button3 hides the window; after any other command it must still be visible.
        QCOMPARE(form_->isVisible(), !command.endsWith(QStringLiteral("Button3")));
    }

    void searchCommand_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("text");
        // An index in the locality list, -1 for no selection.
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<QString>("notice");  // shown and said; none when a locality was found
        // Both Москва and Мурманск begin with "М"; the first in list order wins, index 0.
        QTest::newRow("first of several, case ignored") << "ро"
                                                        << "М" << -1 << 0 << QString();
        QTest::newRow("whole name") << "ро"
                                    << "мурманск" << -1 << 1 << QString();
        QTest::newRow("no match keeps the selection")
            << "ро"
            << "Омск" << 2 << 2 << QStringLiteral("Ничего не найдено: «Омск»");
        // No country is typed, so the locality list has no entries and even "Мо" finds nothing.
        QTest::newRow("empty list")
            << noSelection() << "Мо" << -1 << -1 << QStringLiteral("Ничего не найдено: «Мо»");
        // The leading blank is neither trimmed for the search nor in the notice; trimmed, the text
        // would find Тверь at index 2.
        QTest::newRow("blanks are part of the text")
            << "ро"
            << " Тверь" << -1 << -1 << QStringLiteral("Ничего не найдено: « Тверь»");
    }

    void searchCommand() {
        QFETCH(QString, country);
        QFETCH(QString, text);
        QFETCH(int, selectedBefore);
        QFETCH(int, selectedAfter);
        QFETCH(QString, notice);
        if (!country.isEmpty()) {
            typeNewSearch(form_->ListBox1, country);
        }
        form_->ListBox2->setItemIndex(selectedBefore);
        form_->Edit1->setText(text);
        form_->Edit1->setFocus();
        QTest::keyClick(form_->Edit1, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(form_->ListBox2->itemIndex(), selectedAfter);
        // Found, the list; else the field, to correct the text.
        QCOMPARE(QApplication::focusWidget(),
                 notice.isEmpty() ? static_cast<QWidget*>(form_->ListBox2) : form_->Edit1);
        QCOMPARE(form_->Edit1->text(), text);
        QTRY_COMPARE(form_->statusText(), notice);
        QVERIFY(watcher_->boxes().isEmpty());
        // Searching with Ctrl+F only selects. Enter in the same field would also play, as the rows
        // of commands_data() show.
        QVERIFY(newRequests().isEmpty());
    }

    // A forecast whose server keeps it waiting: the window takes keys meanwhile, says that it is
    // loading, and the next command either stops it or replaces it; only that one is heard.
    void whileAForecastOpens_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("playingAfter");
        QTest::addColumn<QString>("stream");  // the forecast that plays after it, if any
        QTest::addColumn<QString>("shown");   // the status line then: what plays, if anything
        QTest::newRow("F2 gives it up") << "F2" << false << QString() << QString();
        // Омск is added between Мурманск and Тверь in the sorted list, so one step down reaches
        // Тверь.
        QTest::newRow("Enter on another locality replaces it")
            << "Down,Enter" << true << QStringLiteral("tver_0.mp3")
            << QStringLiteral("Тверь, сегодня и завтра");
        // The path prefix names omsk_0.mp3 as the file that hangs. The day range changes only the
        // file at the end, so omsk_2.mp3 is asked for under the same prefix and is answered.
        QTest::newRow("a day range replaces it")
            << "Ctrl+2" << true << QStringLiteral("hang@omsk_0.mp3/omsk_2.mp3")
            << QStringLiteral("Омск, шестой и седьмой день");
    }

    void whileAForecastOpens() {
        QFETCH(QString, then);
        QFETCH(bool, playingAfter);
        QFETCH(QString, stream);
        QFETCH(QString, shown);
        // Омск: today's forecast never answers, its later days do.
        QVERIFY(folder_->addPlaylist(
            QStringLiteral("Россия"), QStringLiteral("Омск"),
            server_->playlistFor(QStringLiteral("hang@omsk_0.mp3/omsk_0.mp3"))));
        // Six seconds of sound outlast the two-second wait below, so the second playing() check
        // still finds it playing.
        QVERIFY(server_->serve(
            QStringLiteral("omsk_2.mp3"),
            forecastMp3(QStringLiteral("Омск, шесть-семь дней."), std::chrono::seconds(6))));
        typeNewSearch(form_->ListBox1, QStringLiteral("ро"));
        typeNewSearch(form_->ListBox2, QStringLiteral("омск"));
        QTest::keyClick(form_->ListBox2, Qt::Key_Return);
        // Checked again after the notice has appeared: the next command is meant to meet an open
        // still in progress, and would prove nothing otherwise. There is no settled() here,
        // because this forecast never answers.
        QVERIFY(form_->player().isOpening());
        QTRY_COMPARE(form_->statusText(), QStringLiteral("Загрузка прогноза…"));
        QVERIFY(form_->player().isOpening());

        for (const QString& step : then.split(u',')) {
            if (step == QStringLiteral("F2")) {
                QTest::keyClick(form_->ListBox2, Qt::Key_F2);
            } else if (step == QStringLiteral("Down")) {
                QTest::keyClick(form_->ListBox2, Qt::Key_Down);
                // Makes sure the selection moved before Enter follows; otherwise Enter would just
                // ask for Омск again.
                QCOMPARE(form_->ListBox2->name(form_->ListBox2->itemIndex()), std::string("Тверь"));
            } else if (step == QStringLiteral("Enter")) {
                QTest::keyClick(form_->ListBox2, Qt::Key_Return);
            } else if (step == QStringLiteral("Ctrl+2")) {
                QTest::keyClick(form_->ListBox2, Qt::Key_2, Qt::ControlModifier);
            }
        }
        QVERIFY(settled());
        QCOMPARE(playing(), playingAfter);
        QCOMPARE(form_->statusText(), shown);
        // The given-up open says nothing later, nor does it start sounding.
        QTest::qWait(2000);
        QCOMPARE(form_->statusText(), shown);
        QCOMPARE(playing(), playingAfter);
        QVERIFY(watcher_->boxes().isEmpty());
        // Kept in a variable because a second newRequests() call would come back empty.
        const QStringList requests = newRequests();
        QVERIFY(requests.contains(QStringLiteral("/hang@omsk_0.mp3/omsk_0.mp3")));
        if (!stream.isEmpty()) {
            // The server reports paths with a leading slash, the table has none. Being the last
            // request shows that the abandoned open was not tried again after its replacement.
            QCOMPARE(requests.last(), QStringLiteral("/") + stream);
        }
    }
};

QTEST_MAIN(TestForecastCommands)
#include "e2e_forecast_commands.moc"
