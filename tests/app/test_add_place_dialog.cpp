// SPDX-License-Identifier: GPL-3.0-or-later
// "Добавить населённый пункт" from the main window against a fake geocoding service on
// 127.0.0.1: the place written and selected; each failure said in a box, nothing written.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/add_place_dialog.h"
#include "app/unit1.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/open_meteo_fake.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"
#include "widgets/status_line.h"

namespace {

// Searches for a place through the dialog and checks what reaches the catalogue folder. One test
// goes the whole way from the main window's shortcut; the others build the dialog directly from a
// catalogue path and a service address, and show it without blocking. The fake service is shared,
// and a test that needs an answer sets it under this path before searching. Success is checked by
// the exact bytes of the new playlist, failure by comparing the catalogue's listing before and
// after.
const QString kSearch = QStringLiteral("v1/search");

}  // namespace

class TestAddPlaceDialog final : public QObject {
    Q_OBJECT

  private:
    // Lives through the whole run, while the folder and the watcher below are made anew for each
    // test and each data row.
    OpenMeteoFake fake_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;

    std::string catalogue() const { return QFile::encodeName(folder_->dataPath()).toStdString(); }

    // Shows the dialog and types name into it, then Enter.
    static bool search(AddPlaceDialog& dialog, const QString& name) {
        // show() and not exec(), so that control comes back to the test, which then sends the keys
        // itself.
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            return false;
        }
        dialog.nameField()->setText(name);
        // Only starts the search. The answer comes later through the event loop, so callers must
        // wait for the results or the box.
        QTest::keyClick(dialog.nameField(), Qt::Key_Return);
        return true;
    }

    // Entries of the catalogue, relative, sorted.
    QStringList catalogueEntries() const {
        QStringList entries;
        const QDir data(folder_->dataPath());
        // Hidden entries count too, so a dot file left beside the countries would also show as a
        // difference.
        for (const QString& country :
             data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // The folder is listed as well as its files, as in "Россия", "Россия/Москва.m3u". A
            // country folder created and left empty is therefore noticed.
            entries << country;
            for (const QString& file : QDir(data.filePath(country)).entryList(QDir::Files)) {
                entries << country + QLatin1Char('/') + file;
            }
        }
        return entries;
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY2(fake_.isRunning(), qPrintable(fake_.errorString())); }

    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        watcher_ = std::make_unique<ModalWatcher>();
        // Россия is there already, so Тула joins an existing country. With Беларусь beside it, the
        // check of which country is selected has something to tell apart.
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                     "http://127.0.0.1:47380/55.7558,37.6173/0.mp3\n"));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Беларусь"), QStringLiteral("Минск"),
                                     "http://127.0.0.1:47380/53.9000,27.5667/0.mp3\n"));
    }

    void cleanup() {
        watcher_.reset();
        folder_.reset();
    }

    // Ctrl+N, "Тула", Enter, Enter on the first place found: Россия and Тула selected.
    void addsAndSelectsThePlace() {
        // Two places of one name, one with a region and one without, give both forms of the result
        // line and make the choice of the first one matter.
        QVERIFY(fake_.setAnswer(
            kSearch, answerBytes(openMeteoSearch({{.name = QStringLiteral("Тула"),
                                                   .latitude = 54.19609,
                                                   .longitude = 37.61822,
                                                   .country = QStringLiteral("Россия"),
                                                   .countryCode = QStringLiteral("RU"),
                                                   .admin1 = QStringLiteral("Тульская область")},
                                                  {.name = QStringLiteral("Тула"),
                                                   .latitude = -14.9,
                                                   .longitude = -40.2,
                                                   .country = QStringLiteral("Бразилия"),
                                                   .countryCode = QStringLiteral("BR")}}))));
        // Written before the window starts, so that its search goes to the fake service and not to
        // a public one.
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"),
                                   QByteArray("[GEOCODING]\nBaseAddress=") +
                                       QByteArray::fromStdString(fake_.base()) + '\n'));
        const auto form = startMainWindow(*watcher_);
        QVERIFY(form);
        QCOMPARE(form->N9->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QVERIFY(form->N3->actions().contains(form->N9));

        int step = 0;
        QStringList seen;
        QTimer driver;
        // The shortcut pressed below opens a modal dialog, and keyClick doesn't return until that
        // closes. This timer keeps firing in the dialog's event loop and does the user's part.
        connect(&driver, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<AddPlaceDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // Step 0 types the name and searches; step 1 waits until results are there and the
            // list has the focus, as Enter sent earlier would not be a choice from the list; step
            // 2 means the choice was made and later ticks do nothing.
            if (step == 0) {
                dialog->nameField()->setText(QStringLiteral("Тула"));
                QTest::keyClick(dialog->nameField(), Qt::Key_Return);
                step = 1;
            } else if (step == 1 && dialog->resultList()->count() > 0 &&
                       dialog->focusWidget() == dialog->resultList()) {
                for (int row = 0; row < dialog->resultList()->count(); ++row) {
                    seen << dialog->resultList()->item(row)->text();
                }
                QTest::keyClick(dialog->resultList(), Qt::Key_Return);
                step = 2;
            }
        });
        driver.start(20);
        // Captures nothing, so firing after this function has returned touches none of its locals.
        QTimer::singleShot(20000, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();  // the test fails below instead of hanging
            }
        });
        QTest::keyClick(form->ListBox1, Qt::Key_N, Qt::ControlModifier);
        driver.stop();

        // Stays at 0 if the dialog never came, and at 1 if no results arrived or the list never
        // got the focus.
        QCOMPARE(step, 2);
        QCOMPARE(seen, (QStringList{"Тула, Тульская область, Россия", "Тула, Бразилия"}));
        // Coordinates are written with four decimals: 54.19609 becomes 54.1961 and 37.61822
        // becomes 37.6182.
        QCOMPARE(folder_->readFile(QStringLiteral("data/Россия/Тула.m3u")),
                 QByteArray("http://127.0.0.1:47380/54.1961,37.6182/0.mp3\n"));
        QCOMPARE(form->ListBox1->text(form->ListBox1->itemIndex()), QStringLiteral("Россия"));
        QCOMPARE(form->ListBox2->text(form->ListBox2->itemIndex()), QStringLiteral("Тула"));
        QCOMPARE(form->focusWidget(), form->ListBox2);
        QVERIFY(watcher_->texts().isEmpty());
    }

    // A place of no country goes where brisolt-catalogue files it: «Другие места».
    void placeWithoutCountry() {
        // Country, country code and region are all left out, so the result line is the bare name.
        QVERIFY(fake_.setAnswer(kSearch,
                                answerBytes(openMeteoSearch({{.name = QStringLiteral("Остров Буве"),
                                                              .latitude = -54.42,
                                                              .longitude = 3.36}}))));
        AddPlaceDialog dialog(catalogue(), fake_.base());
        QVERIFY(search(dialog, QStringLiteral("Буве")));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.resultList()->count(), 1, 15000);
        QCOMPARE(dialog.resultList()->item(0)->text(), QStringLiteral("Остров Буве"));
        // Waited for separately from the count, since the Enter that follows must find the list
        // focused.
        QTRY_COMPARE(dialog.focusWidget(), dialog.resultList());
        QTest::keyClick(dialog.resultList(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(watcher_->texts().isEmpty());
        QCOMPARE(dialog.country(), std::string("Другие места"));
        QCOMPARE(dialog.locality(), std::string("Остров Буве"));
        // Short coordinates are padded to four decimals and the sign is kept: -54.42 becomes
        // -54.4200 and 3.36 becomes 3.3600.
        QCOMPARE(folder_->readFile(QStringLiteral("data/Другие места/Остров Буве.m3u")),
                 QByteArray("http://127.0.0.1:47380/-54.4200,3.3600/0.mp3\n"));
    }

    // The service finds nothing for any name, unless it fails first.
    void failuresWriteNothing_data() {
        // Qt Test calls this once, before init() runs for the first row, so folder_ is still empty
        // here and only fake_ may be used.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The address chooses the failure: the plain one answers with an empty result, the 404 one
        // with that status, and at the closed one nothing listens.
        const QString plain = QString::fromStdString(fake_.base());
        QTest::newRow("nothing found") << plain << "Тула"
                                       << "не найдено";
        QTest::newRow("error status")
            << QString::fromStdString(fake_.base(QStringLiteral("404"))) << "Тула"
            << "ошибкой 404";
        QTest::newRow("service down") << QString::fromStdString(closedBaseAddress()) << "Тула"
                                      << "недоступна";
        // Two spaces count as no name. The address is a working one, so the message can only come
        // from the name.
        QTest::newRow("no name") << plain << "  "
                                 << "Введите название";
    }

    void failuresWriteNothing() {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QVERIFY(fake_.setAnswer(kSearch, answerBytes(openMeteoSearch({}))));
        // Taken before the dialog exists, so that anything it writes from its construction on
        // shows up in the comparisons below.
        const QStringList before = catalogueEntries();
        AddPlaceDialog dialog(catalogue(), address.toStdString());
        QVERIFY(search(dialog, name));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher_->texts().isEmpty(), 15000);
        // Only a fragment is compared, so the rest of the wording may change without breaking the
        // row.
        QVERIFY2(watcher_->texts().front().contains(message),
                 qPrintable(watcher_->texts().front()));
        QCOMPARE(dialog.resultList()->count(), 0);
        // Once, in the box: the dialog's own line, read again with the dialog, holds nothing.
        QCOMPARE(dialog.statusLine()->text(), QString());
        QCOMPARE(dialog.statusLine()->notice(), QString());
        // The focus returns to the field only once the box has gone, hence the wait.
        QTRY_COMPARE(dialog.focusWidget(), dialog.nameField());
        QCOMPARE(catalogueEntries(), before);
        // Esc ends the dialog without a word more.
        QTest::keyClick(dialog.nameField(), Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Compared a second time because closing the dialog is another moment at which something
        // could be written.
        QCOMPARE(catalogueEntries(), before);
    }

    // Esc while the service has not answered: the dialog goes at once, nothing is written.
    void escapeDuringLookup() {
        const QStringList before = catalogueEntries();
        {
            // The fake leaves requests to this address unanswered, so the search is still pending
            // when Esc comes. The inner block destroys the dialog in that state.
            AddPlaceDialog dialog(catalogue(), fake_.base(QStringLiteral("hang")));
            QVERIFY(search(dialog, QStringLiteral("Тула")));
            QTest::qWait(800);
            // The wait is said, not only shown, once it has lasted a while.
            QCOMPARE(dialog.statusLine()->notice(), QStringLiteral("Поиск «Тула»…"));
            QTest::keyClick(dialog.nameField(), Qt::Key_Escape);
            // Checked with no wait: keyClick delivers the key before returning, so the dialog must
            // have closed without waiting for the service.
            QVERIFY(!dialog.isVisible());
        }
        // Lets the event loop run after the dialog is destroyed, so that a late reply or a box
        // from the abandoned search would show up in the checks that follow.
        QTest::qWait(100);
        QVERIFY(watcher_->texts().isEmpty());
        QCOMPARE(catalogueEntries(), before);
    }
};

QTEST_MAIN(TestAddPlaceDialog)
#include "test_add_place_dialog.moc"
