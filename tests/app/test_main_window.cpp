// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on Qt's offscreen platform: lists, selection handling, focus, error box and
// close.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "app/unit1.h"
#include "brisolt_version.h"
#include "help/unit2.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "support/type_ahead.h"
#include "widgets/message_box.h"
#include "widgets/sorted_list_box.h"
#include "world/catalogue_making.h"

namespace {

// Drives the main window TForm1 with keys and direct calls of its click handlers, over a small
// catalogue of country folders and playlists built anew for each test. Results are read from the
// two lists, the focus, the status text, the name of the current playlist and the message boxes
// that the watcher noted. The catalogue has to be complete before the window starts, so tests that
// change it do so before calling start. The playlists point at port 1 of the local machine, so
// what is checked is which one was asked for, not sound.
QStringList itemTexts(const SortedListBox* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts << list->text(row);
    }
    return texts;
}

}  // namespace

// Each test makes its window as a local variable, so the window is gone before cleanup takes away
// the watcher and the folder it worked with.
class TestMainWindow final : public QObject {
    Q_OBJECT

  private:
    // Held by pointer so that init can replace it: each data row gets a fresh folder, whatever the
    // row before did to it.
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;

    // The result can be tested as a pointer, and callers do so with QVERIFY before using it.
    std::unique_ptr<TForm1> start() { return startMainWindow(*watcher_); }

  private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        watcher_ = std::make_unique<ModalWatcher>();
        // This playlist ends its line with CR LF and the others with LF alone, so both line
        // endings occur in the tests that play.
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                     "http://127.0.0.1:1/m_0.mp3\r\n"));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Архангельск"),
                                     "http://127.0.0.1:1/a_0.mp3\n"));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Беларусь"), QStringLiteral("Минск"),
                                     "http://127.0.0.1:1/b_0.mp3\n"));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Беларусь"), QStringLiteral("брест"),
                                     "http://127.0.0.1:1/c_0.mp3\n"));
        // These five folders hold no playlists. Their names mix scripts, letter case and Ё to test
        // the sorting, and the last has a dot, which keeps it out of the country list.
        QVERIFY(folder_->addCountry(QStringLiteral("latvija")));
        QVERIFY(folder_->addCountry(QStringLiteral("Estonia")));
        QVERIFY(folder_->addCountry(QStringLiteral("Ёлкино")));
        QVERIFY(folder_->addCountry(QStringLiteral("Пустая")));
        QVERIFY(folder_->addCountry(QStringLiteral("with.dot")));
    }

    void cleanup() {
        // Taken down in the reverse order of init. Qt Test calls cleanup after a failed check too,
        // so nothing is carried into the next test.
        watcher_.reset();
        folder_.reset();
    }

    void layoutAndTexts() {
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(),
                 QStringLiteral("Brisolt ") + QString::fromUtf8(brisolt::kVersion));
        QCOMPARE(form->centralWidget()->size(), QSize(677, 455));
        QCOMPARE(form->Button1->text(), QStringLiteral("Узнать погоду"));
        QCOMPARE(form->Button2->text(), QStringLiteral("Остановить звучание"));
        QCOMPARE(form->Button3->text(), QStringLiteral("Свернуть в трей"));
        // The numbers fit the central widget: 56 + 399 = 455, its full height. The second list
        // starts at 265, ten pixels after the first ends at 255.
        QCOMPARE(form->ListBox1->geometry(), QRect(0, 56, 255, 399));
        QCOMPARE(form->ListBox2->geometry(), QRect(265, 56, 255, 399));
        // The label names the list for keyboard and screen reader users. ListBox2 is checked for
        // an accessible name of its own instead.
        QCOMPARE(form->Label1->buddy(), form->ListBox1);
        QCOMPARE(form->ListBox2->accessibleName(), QStringLiteral("Населённые пункты"));
        QStringList menus;
        for (QAction* menu : form->menuBar()->actions()) {
            menus << menu->text();
        }
        QCOMPARE(menus, (QStringList{QStringLiteral("Погода"), QStringLiteral("Сервис"),
                                     QStringLiteral("Помощь")}));
        QCOMPARE(form->N781->text(), QStringLiteral("Прослушать погоду на8-10 дней"));
        QCOMPARE(form->N781->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
        QCOMPARE(form->N8->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
        QCOMPARE(form->N6->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(form->N11->text(), QStringLiteral("Текст прогноза"));
        QCOMPARE(form->N11->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QVERIFY(form->N3->actions().contains(form->N11));

        // Tab order: the three buttons, the two lists, the search field.
        const QList<QWidget*> order{form->Button1,  form->Button2,  form->Button3,
                                    form->ListBox1, form->ListBox2, form->Edit1};
        form->Button1->setFocus();
        // mid(1) leaves out Button1, which already has the focus. The key goes to whichever widget
        // holds the focus at that moment, so the loop walks the real chain, and the first wrong
        // step fails.
        for (QWidget* next : order.mid(1)) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // The world catalogue's longest names show whole: no list needs a horizontal scroll bar.
    void worldNamesFitTheLists() {
        if (!QFileInfo::exists(QString::fromUtf8(world::kLocationsFile))) {
            QSKIP("libgweather-4-common is not installed");
        }
        // Clears the small catalogue from init, so that the generated one is measured alone.
        QVERIFY(folder_->removeData());
        world::MakeOptions made;
        // makeCatalogue takes the path as bytes, so it is converted with the file system's
        // encoding.
        made.catalogue = QFile::encodeName(folder_->dataPath()).toStdString();
        // Runs before start, so that the window finds the generated countries when it reads the
        // folder.
        QVERIFY(world::makeCatalogue(made).ok);
        const auto form = start();
        QVERIFY(form);
        // Pending events are handled first so that the scroll bar's range matches the list's
        // present content. The maximum is how far the list can scroll sideways, and 0 means the
        // widest name fits.
        const auto overflow = [](SortedListBox* list) {
            QCoreApplication::processEvents();
            return list->horizontalScrollBar()->maximum();
        };
        QCOMPARE(overflow(form->ListBox1), 0);
        QString widest;
        int most = 0;
        for (int row = 0; row < form->ListBox1->count(); ++row) {
            // The handler is called directly after the row is set, so that ListBox2 holds this
            // country's localities before it is measured.
            form->ListBox1->setItemIndex(row);
            form->ListBox1Click();
            // Keeps the worst case and the country it belongs to. With overflows of 4, 9 and 9
            // pixels, the result is 9 and the second country, as an equal value does not replace
            // the earlier one.
            if (overflow(form->ListBox2) > most) {
                most = overflow(form->ListBox2);
                widest = form->ListBox1->text(row);
            }
        }
        // Checked once after the loop, so a failure reports the largest overflow and not just the
        // first.
        QVERIFY2(
            most == 0,
            qPrintable(
                QStringLiteral("%1 px too narrow for a locality of %2").arg(most).arg(widest)));
    }

    // The expected order is not that of the character codes, which would put Estonia first and
    // Ёлкино (U+0401) before Беларусь (U+0411). Россия and Беларусь have two playlists each but
    // are listed once.
    void countriesSortedAsTheLocaleDoes() {
        const auto form = start();
        QVERIFY(form);
        // Names with a "." are no country; Cyrillic before Latin, letter case ignored, Ё beside Е.
        QCOMPARE(itemTexts(form->ListBox1),
                 (QStringList{QStringLiteral("Беларусь"), QStringLiteral("Ёлкино"),
                              QStringLiteral("Пустая"), QStringLiteral("Россия"),
                              QStringLiteral("Estonia"), QStringLiteral("latvija")}));
        // An index of -1 means that no row is chosen. The window selects no country by itself, so
        // the second list starts empty.
        QCOMPARE(form->ListBox1->itemIndex(), -1);
        QCOMPARE(form->ListBox2->count(), 0);
    }

    // A missing catalogue is no error at start: the window opens with empty lists, the focus in
    // its usual place and no box.
    void noCatalogueFolder() {
        QVERIFY(folder_->removeData());
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->count(), 0);
        QCOMPARE(form->ListBox2->count(), 0);
        QCOMPARE(QApplication::focusWidget(), form->ListBox1);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    void homeOnFreshStartListsTheFirstCountry() {
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(QApplication::focusWidget(), form->ListBox1);
        // No row is chosen yet, so Home has to select row 0 and also report the choice, or the
        // localities would not be listed. No click handler is called here by hand.
        QTest::keyClick(form->ListBox1, Qt::Key_Home);
        QCOMPARE(form->ListBox1->itemIndex(), 0);
        QCOMPARE(form->currentCountry(), std::string("Беларусь"));
        // Letter case is ignored here too: by character code the capital М would come before the
        // small б.
        QCOMPARE(itemTexts(form->ListBox2),
                 (QStringList{QStringLiteral("брест"), QStringLiteral("Минск")}));
        QCOMPARE(form->ListBox2->itemIndex(), -1);
    }

    void choosingACountryAgainListsItAnew() {
        const auto form = start();
        QVERIFY(form);
        QTest::keyClick(form->ListBox1, Qt::Key_Home);
        form->ListBox2->setFocus();
        // End picks the last of the two localities, row 1. That gives the second choice of the
        // country something to reset.
        QTest::keyClick(form->ListBox2, Qt::Key_End);
        QCOMPARE(form->ListBox2->itemIndex(), 1);
        form->ListBox1->setFocus();
        // Type-ahead onto the country already chosen reports it again.
        typeText(form->ListBox1, QStringLiteral("бе"));
        QCOMPARE(form->ListBox1->itemIndex(), 0);
        QCOMPARE(form->ListBox2->count(), 2);
        QCOMPARE(form->ListBox2->itemIndex(), -1);
    }

    void typeAheadChoosesACountry() {
        const auto form = start();
        QVERIFY(form);
        // Two letters are enough: "ро" leads to Россия, and its localities are listed without
        // Enter being pressed.
        typeText(form->ListBox1, QStringLiteral("ро"));
        QCOMPARE(form->currentCountry(), std::string("Россия"));
        QCOMPARE(itemTexts(form->ListBox2),
                 (QStringList{QStringLiteral("Архангельск"), QStringLiteral("Москва")}));
        // Letters that no country begins with change nothing.
        waitOutTypeAhead();
        // After the pause these letters start a search of their own. Typed at once they would be
        // added to "ро" and looked up as "рощщ".
        typeText(form->ListBox1, QStringLiteral("щщ"));
        QCOMPARE(form->currentCountry(), std::string("Россия"));
    }

    // A country without playlists is still a valid choice: its name becomes current although there
    // is nothing to list.
    void emptyCountryKeepsItsName() {
        const auto form = start();
        QVERIFY(form);
        typeText(form->ListBox1, QStringLiteral("пу"));
        QCOMPARE(form->currentCountry(), std::string("Пустая"));
        QCOMPARE(form->ListBox2->count(), 0);
    }

    void focusReturnsToCountryListFromAnotherWindow() {
        const auto form = start();
        QVERIFY(form);
        // The focus is put away from the country list first, as otherwise the last check would
        // hold without the window doing anything.
        form->Edit1->setFocus();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Qt by itself would give the focus back to Edit1, the last widget to have it. The window
        // moves it to the list, perhaps a little after activation, so the check is retried.
        QTRY_COMPARE(QApplication::focusWidget(), form->ListBox1);
    }

    // The counterpart of the test before: a return from the program's own message box must leave
    // the focus where the user was working.
    void focusStaysAfterAMessageBox() {
        const auto form = start();
        QVERIFY(form);
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key_F2);  // "Вам нечего останавливать!"
        QCOMPARE(watcher_->texts(), QStringList{QStringLiteral("Вам нечего останавливать!")});
        // The offscreen platform gives the window back its activation only when asked.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
    }

    void errorBoxShowsTheErrorWithTitleAndFullStop() {
        const auto form = start();
        QVERIFY(form);
        // A forecast of Москва, then another country that has none: the notice, then the playlist
        // of that name that the new country's folder lacks.
        typeText(form->ListBox1, QStringLiteral("ро"));
        // Row 1 is Москва, since Архангельск sorts before it.
        form->ListBox2->setItemIndex(1);
        QTest::keyClick(form->ListBox2, Qt::Key_Return);
        // The name is kept from one request to the next, and the second request below depends on
        // that.
        QCOMPARE(form->currentPlaylistName(), std::string("Москва.m3u"));
        waitOutTypeAhead();
        typeText(form->ListBox1, QStringLiteral("бе"));
        QTest::keyClick(form->ListBox1, Qt::Key_Return);
        QCOMPARE(watcher_->texts(), (QStringList{QStringLiteral("Вы не выбрали город"),
                                                 QStringLiteral("File not found.")}));
        const auto& boxes = watcher_->boxes();
        QCOMPARE(boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(boxes[1].icon, QMessageBox::Critical);
        // The notice and the error differ in icon but share the application's title.
        for (const auto& box : boxes) {
            QCOMPARE(box.title, applicationTitle());
        }
        // A failed open is reported and goes no further: the window stays.
        QVERIFY(form->isVisible());
    }

    void overlongFirstLineIsRefusedBeforePlaying() {
        // 64 * 1024 + 1 is 65537 characters before the line end, one more than the limit of 65536.
        // The playlist is added before start so that it is in the list. qsizetype{64} makes the
        // product the type that QByteArray takes for a length.
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Длинный"),
                                     QByteArray(qsizetype{64} * 1024 + 1, 'a') + "\n"));
        const auto form = start();
        QVERIFY(form);
        typeText(form->ListBox1, QStringLiteral("ро"));
        // Архангельск, Длинный, Москва.
        form->ListBox2->setItemIndex(1);
        // Makes sure that row 1 is the long playlist, so that a change in sorting fails here and
        // not with a puzzling box text below.
        QCOMPARE(form->ListBox2->name(1), std::string("Длинный"));
        QTest::keyClick(form->ListBox2, Qt::Key_Return);
        QCOMPARE(
            watcher_->texts(),
            QStringList{QStringLiteral("Слишком длинная первая строка плейлиста: более 64 КБ.")});
        QCOMPARE(watcher_->boxes().value(0).icon, QMessageBox::Critical);
    }

    void searchWhileHiddenSelectsWithoutFocus() {
        const auto form = start();
        QVERIFY(form);
        typeText(form->ListBox1, QStringLiteral("ро"));
        form->Edit1->setText(QStringLiteral("мос"));
        // A hidden window cannot take the focus, so the search must do its work without relying on
        // it. "мос" still finds Москва in row 1, whatever the letter case.
        form->hide();
        form->N4Click();
        QCOMPARE(form->ListBox2->itemIndex(), 1);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // The search field: Ctrl+F selects the first locality that begins with the text and goes to
    // the list; Enter selects it and plays its forecast, the field keeping the focus. With
    // nothing typed, or nothing found, the window says so, nothing is selected or played, and
    // the focus stays in the field to correct the text.
    void searchField_data() {
        // In the rows below, -1 in "selected" means that no locality is chosen, and an empty
        // "played" that no playlist was asked for.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");  // else Ctrl+F
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("played");  // the playlist asked for
        QTest::addColumn<QString>("said");
        const QString nothing = QStringLiteral("Ничего не найдено: «Тю»");
        const QString what = QStringLiteral("Введите начало названия населённого пункта");
        QTest::newRow("Ctrl+F finds") << "мос" << false << 1 << ""
                                      << "";
        QTest::newRow("Enter finds and plays")
            << "мос" << true << 1 << "Москва.m3u" << QStringLiteral("Москва, сегодня и завтра");
        QTest::newRow("Ctrl+F finds nothing") << "Тю" << false << -1 << "" << nothing;
        QTest::newRow("Enter finds nothing, plays nothing") << "Тю" << true << -1 << "" << nothing;
        QTest::newRow("Ctrl+F with nothing typed") << "" << false << -1 << "" << what;
        QTest::newRow("Enter with nothing typed") << "" << true << -1 << "" << what;
    }

    void searchField() {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(int, selected);
        QFETCH(QString, played);
        QFETCH(QString, said);
        const auto form = start();
        QVERIFY(form);
        typeText(form->ListBox1, QStringLiteral("ро"));  // Архангельск, Москва
        // Nothing is selected before the search, so in the rows that expect -1 a selection
        // afterwards can come from the search alone.
        QCOMPARE(form->ListBox2->itemIndex(), -1);
        form->Edit1->setText(typed);
        form->Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form->Edit1);
        if (enter) {
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        } else {
            QTest::keyClick(form->Edit1, Qt::Key_F, Qt::ControlModifier);
        }
        QCOMPARE(form->ListBox2->itemIndex(), selected);
        QCOMPARE(QString::fromStdString(form->currentPlaylistName()), played);
        QCOMPARE(form->statusText(), said);
        // True for one row, Ctrl+F with "мос", where row 1 is found. Enter keeps the focus in the
        // field even after a find, and a failed search keeps it there with either key.
        const bool toTheList = !enter && selected >= 0;
        // The cast gives both branches a common type. Pointers to a list and to a line edit do not
        // convert to each other, but the second converts to QWidget*.
        QCOMPARE(QApplication::focusWidget(),
                 toTheList ? static_cast<QWidget*>(form->ListBox2) : form->Edit1);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // Builds TForm1 itself rather than through start, so that it runs with the services of the
    // real session and shows its start messages.
    void withoutSoundOneNoticeAtStart() {
        // No sound server answers: one notice at start, once the window is shown, then every
        // request is silent.
        qputenv("PULSE_SERVER", "unix:/nonexistent/brisolt-test");
        TForm1 form(DesktopServices::ofThisSession());
        form.show();
        // No grab is possible on the offscreen platform, so the hot keys' messages come first.
        QTRY_COMPARE(watcher_->texts(), (QStringList{"Unable to assign alt-Shift-F3 as hotkey.",
                                                     "Unable to assign alt-Shift-F2 as hotkey.",
                                                     "Unable to assign alt-Shift-F4 as hotkey.",
                                                     "Unable to assign Shift-F4 as hotkey.",
                                                     "Звук не инициализирован"}));
        // The variable holds for the whole process, so it is removed once the notice has come, for
        // the windows of later tests.
        qunsetenv("PULSE_SERVER");
        // Forgets the five start messages, so the check at the end counts just the boxes caused by
        // the requests.
        watcher_->clear();
        typeText(form.ListBox1, QStringLiteral("ро"));
        form.ListBox2->setItemIndex(0);
        QTest::keyClick(form.ListBox2, Qt::Key_Return);
        QTest::keyClick(form.ListBox2, Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(form.ListBox2, Qt::Key_F2);
        // Two requests to play and one to stop have gone by, and the stream is still 0.
        QCOMPARE(form.player().currentStream(), 0u);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    void helpWindowFromTheMenuKeys() {
        const auto form = start();
        QVERIFY(form);
        TForm2 help;
        // The help window is a local variable here, so the form gets a pointer to it and must not
        // delete it.
        form->setHelpWindow(&help);
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key_F1);
        QVERIFY(help.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&help));
        // Coming back from the help window puts the focus where F1 was pressed.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The move of the focus to the country list could come a little after activation. Without
        // the pause this check might pass before an unwanted move happens.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);

        // With the main window hidden, its menu keys still act from the help window.
        typeText(form->ListBox1, QStringLiteral("ро"));
        form->Edit1->setText(QStringLiteral("мос"));
        // Hides the main window. The search text and the country were set beforehand, since
        // nothing can be typed into it afterwards.
        form->Button3Click();
        help.showHelp();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        // The keys go to the help window, yet the command acts on the lists of the hidden main
        // window: row 1 is Москва.
        QTest::keyClick(&help, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(form->ListBox2->itemIndex(), 1);
        // Plays the locality that the search has just selected, which shows that the two commands
        // share their state while the window is hidden.
        QTest::keyClick(&help, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(form->currentPlaylistName(), std::string("Москва.m3u"));
        QVERIFY(watcher_->boxes().isEmpty());
        // Neither command may bring the hidden main window back.
        QVERIFY(!form->isVisible());
    }

    void updateCheckWithoutServerSaysWhereToNameOne() {
        // With an address built in, the command would not report a missing server, so the test has
        // nothing to check.
        if (!UpdateCheck::baseAddress().empty()) {
            QSKIP("built with an update server of its own");
        }
        const auto form = start();
        QVERIFY(form);
        QTest::keyClick(form->ListBox1, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(watcher_->texts(),
                 QStringList{QStringLiteral(
                     "Сервер обновлений не задан. Его адрес указывается в файле data/setings.ini, "
                     "в разделе [UPDATE], строкой вида BaseAddress=http://сервер/папка/")});
    }

    // Each shortcut of the window acts whichever control has the focus; the search field takes
    // none of them as its own editing key, and its text stays.
    void shortcutsActFromEveryControl_data() {
        // The control is given by name, because the form does not exist yet when the rows are
        // made.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("box");  // the box the command shows, with nothing chosen
        const QString noServer = QStringLiteral(
            "Сервер обновлений не задан. Его адрес указывается в файле data/setings.ini, в "
            "разделе [UPDATE], строкой вида BaseAddress=http://сервер/папка/");
        const QString noLocality = QStringLiteral("Вы не выбрали город");
        // Four controls with five key combinations each make twenty rows. An empty box text means
        // that the command must show no box.
        for (const char* control : {"Edit1", "ListBox1", "ListBox2", "Button1"}) {
            const QByteArray name(control);
            QTest::newRow(name + ": Ctrl+U") << control << (Qt::CTRL | Qt::Key_U) << noServer;
            QTest::newRow(name + ": Ctrl+1") << control << (Qt::CTRL | Qt::Key_1) << noLocality;
            QTest::newRow(name + ": Ctrl+5") << control << (Qt::CTRL | Qt::Key_5) << noLocality;
            QTest::newRow(name + ": Ctrl+F") << control << (Qt::CTRL | Qt::Key_F) << QString();
            QTest::newRow(name + ": F1") << control << QKeyCombination(Qt::Key_F1) << QString();
        }
    }

    void shortcutsActFromEveryControl() {
        QFETCH(QString, control);
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, box);
        // Affects the Ctrl+U rows alone. The other shortcuts do not depend on the update server
        // and are still tested.
        if (keys == (Qt::CTRL | Qt::Key_U) && !UpdateCheck::baseAddress().empty()) {
            QSKIP("built with an update server of its own");
        }
        const auto form = start();
        QVERIFY(form);
        TForm2 help;
        form->setHelpWindow(&help);
        // Gives an editing key something to destroy: in a QLineEdit on X11, for example, Ctrl+U
        // would delete the whole line.
        form->Edit1->setText(QStringLiteral("Мос"));
        form->Edit1->setCursorPosition(3);
        // Looks the widget up by its object name and falls back on the form's member of that name
        // when none is found.
        auto* focused = form->findChild<QWidget*>(control);
        if (focused == nullptr) {
            // The innermost branch is cast to QWidget*, and the other pointers then convert to it.
            // Without the cast the unrelated widget types would not compile in one conditional.
            focused = control == QStringLiteral("Edit1")      ? form->Edit1
                      : control == QStringLiteral("ListBox1") ? form->ListBox1
                      : control == QStringLiteral("ListBox2")
                          ? static_cast<QWidget*>(form->ListBox2)
                          : form->Button1;
        }
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        QTest::keyClick(focused, keys.key(), keys.keyboardModifiers());
        // The whole list is compared, so a shortcut that ran its command twice would fail with two
        // boxes.
        QCOMPARE(watcher_->texts(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(form->Edit1->text(), QStringLiteral("Мос"));
        if (keys == (Qt::CTRL | Qt::Key_F)) {
            // The search ran; no country chosen, it found nothing.
            QCOMPARE(form->statusText(), QStringLiteral("Ничего не найдено: «Мос»"));
        }
        // Checked for all keys, so it also proves that the other shortcuts do not open the help
        // window.
        QCOMPARE(help.isVisible(), keys == QKeyCombination(Qt::Key_F1));
    }

    // A keypad Enter that Qt's accessibility bridge hands over after the screen reader failed to
    // answer for it in time (its where-am-I key, pressed twice) starts nothing. Return after a
    // time-out, or one handed over after an answer, plays as ever: a busy reader is slow to
    // answer for ordinary keys too.
    void enterAfterAScreenReaderTimeOut_data() {
        // The four rows cover both keys with and without the time-out. Just one of them, the
        // keypad Enter after a time-out, must not play.
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("plays");
        QTest::newRow("Return, answered") << false << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter, answered") << false << int(Qt::Key_Enter) << true;
        QTest::newRow("Return after a time-out") << true << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter after a time-out") << true << int(Qt::Key_Enter) << false;
    }

    void enterAfterAScreenReaderTimeOut() {
        QFETCH(bool, timedOut);
        QFETCH(int, key);
        QFETCH(bool, plays);
        const auto form = start();
        QVERIFY(form);
        typeText(form->ListBox1, QStringLiteral("ро"));
        // A locality is chosen in every row, so when nothing plays the reason is the key and not a
        // missing choice.
        form->ListBox2->setItemIndex(1);
        form->ListBox2->setFocus();
        if (timedOut) {
            // What the bridge logs, in its words, just before it posts the keys it held.
            qWarning() << "QSpiApplication::keyEventError "
                       << "org.freedesktop.DBus.Error.NoReply"
                       << "Did not receive a reply.";
        }
        // Posted and not sent with QTest::keyClick, so that the key arrives through the event
        // queue like one from the bridge. The queue owns the event and deletes it after delivery,
        // so new needs no matching delete.
        QCoreApplication::postEvent(
            form->ListBox2,
            new QKeyEvent(QEvent::KeyPress, key,
                          key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier));
        QCoreApplication::processEvents();
        // Whether anything was asked for shows in the playlist name: it is empty as long as no
        // request has been made.
        QCOMPARE(form->currentPlaylistName().empty(), !plays);
        QVERIFY(watcher_->boxes().isEmpty());
        // A moment later the window's keys are its own again.
        QTest::qWait(300);
        QCoreApplication::postEvent(
            form->ListBox2, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::processEvents();
        // In the row where the first key was held back, the name appears only now. In the others
        // it was already there and stays the same.
        QCOMPARE(form->currentPlaylistName(), std::string("Москва.m3u"));
    }

    void failedCloseKeepsTheWindowOpen() {
        // Without the data folder the settings cannot be written on closing. The window itself
        // still starts, as noCatalogueFolder shows.
        QVERIFY(folder_->removeData());
        const auto form = start();
        QVERIFY(form);
        // close() returns false when the window refuses the close event, so the settings error
        // must both be shown and stop the closing.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(watcher_->texts(),
                 QStringList{QStringLiteral("Unable to write to data/setings.ini.")});
        QCOMPARE(watcher_->boxes().value(0).icon, QMessageBox::Critical);
        // The cause lasts, and so does the error.
        watcher_->clear();
        QVERIFY(!form->close());
        // One box for the second attempt too: the error is neither held back after the first time
        // nor shown twice.
        QCOMPARE(watcher_->boxes().size(), 1);
        // Once the folder is back the window closes.
        QVERIFY(folder_->addCountry(QStringLiteral("Россия")));
        QVERIFY(form->close());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
