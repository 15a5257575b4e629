// SPDX-License-Identifier: GPL-3.0-or-later
// The two list positions survive a restart through data/setings.ini.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "app/settings_file.h"
#include "app/unit1.h"
#include "settings/ini_file.h"
#include "support/fake_desktop.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "support/unprivileged.h"
#include "widgets/sorted_list_box.h"

// Runs the real main window against a temporary program folder and checks which country and
// locality it selects, and what it writes on closing. A test first lays out playlists below data/
// and, where needed, a settings file, because the window reads both while it starts. It then
// starts the window, moves the selection by keys or by index, and closes it, which is when the
// settings are saved. Results are read from the lists, from the bytes of the file, or from a
// second window started on the same folder. The folder and the watcher of modal boxes are made
// anew for each test.
class TestSelectionSettings final : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;

    // The result may be null, so callers verify it before they touch the lists.
    std::unique_ptr<TForm1> start() { return startMainWindow(*watcher_); }

    // Countries "Страна 1" .. "Страна N", each with localities "Пункт 1" .. "Пункт M".
    void makeCatalogue(int countries, int localities) const {
        // Names count from 1 but list positions from 0, so position 2 is "Страна 3". The expected
        // values below rest on this shift.
        for (int c = 1; c <= countries; ++c) {
            for (int l = 1; l <= localities; ++l) {
                QVERIFY(folder_->addPlaylist(QStringLiteral("Страна %1").arg(c),
                                             QStringLiteral("Пункт %1").arg(l),
                                             "http://127.0.0.1:1/x_0.mp3\r\n"));
            }
        }
    }

    // Returns the raw bytes, so the comparisons also cover line ends, quotes, the case of keys and
    // the order of lines.
    QByteArray settings() const { return folder_->readFile(QStringLiteral("data/setings.ini")); }

  private Q_SLOTS:
    // The folder comes first, since everything a test starts works inside it; cleanup takes the
    // two down in reverse order.
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        watcher_ = std::make_unique<ModalWatcher>();
    }
    void cleanup() {
        watcher_.reset();
        folder_.reset();
    }

    // With no settings file there is no selection, and with no country the locality list stays
    // empty. Closing still writes both sections: -1 stands for no position, and the names are left
    // empty without quotes.
    void firstStartSelectsNothing() {
        makeCatalogue(3, 2);
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), -1);
        QCOMPARE(form->ListBox2->count(), 0);
        QVERIFY(form->close());
        QCOMPARE(settings(),
                 QByteArray("[FORM1]\r\nlistbox1ItemIndex=-1\r\nlistbox2ItemIndex=-1\r\n"
                            "[PLACE]\r\ncountry=\r\nlocality=\r\n"));
    }

    void roundTrip() {
        makeCatalogue(4, 7);
        {
            // The first window lives in its own block, so it is closed and destroyed before the
            // second one starts and reads what it saved.
            const auto form = start();
            QVERIFY(form);
            form->ListBox1->setFocus();
            // Home gives a known starting row, 0, whatever was selected before; two presses of
            // Down then lead to row 2, "Страна 3". The locality list is driven the same way, to
            // row 5, "Пункт 6".
            QTest::keyClick(form->ListBox1, Qt::Key_Home);
            QTest::keyClick(form->ListBox1, Qt::Key_Down);
            QTest::keyClick(form->ListBox1, Qt::Key_Down);
            form->ListBox2->setFocus();
            QTest::keyClick(form->ListBox2, Qt::Key_Home);
            for (int i = 0; i < 5; ++i) {
                QTest::keyClick(form->ListBox2, Qt::Key_Down);
            }
            QCOMPARE(form->ListBox2->itemIndex(), 5);
            QVERIFY(form->close());
        }
        QCOMPARE(settings(),
                 QByteArray("[FORM1]\r\nlistbox1ItemIndex=2\r\nlistbox2ItemIndex=5\r\n"
                            "[PLACE]\r\ncountry=\"Страна 3\"\r\nlocality=\"Пункт 6\"\r\n"));

        const auto form = start();

        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), 2);
        QCOMPARE(form->currentCountry(), std::string("Страна 3"));
        QCOMPARE(form->ListBox2->count(), 7);
        QCOMPARE(form->ListBox2->itemIndex(), 5);
        // Reads the name through the view's own current row, so a restored itemIndex that the view
        // doesn't share would show up here.
        QCOMPARE(form->ListBox2->text(form->ListBox2->currentIndex().row()),
                 QStringLiteral("Пункт 6"));
        // Restoring plays nothing.
        QCOMPARE(form->player().currentStream(), 0u);
        QVERIFY(form->currentPlaylistName().empty());
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // None of these files has names, so the positions alone decide. The catalogue is 3 by 3, which
    // makes 0 to 2 the valid positions and 3 the first one past the end.
    void storedPositions_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("country");
        QTest::addColumn<int>("locality");
        QTest::addColumn<int>("localities");
        QTest::newRow("both") << QByteArray(
                                     "[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=2\r\n")
                              << 1 << 2 << 3;
        // The locality position 1 would be valid, but without a country there is no list to apply
        // it to: the count is 0 and both indexes are -1.
        QTest::newRow("country beyond the list")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=3\r\nlistbox2ItemIndex=1\r\n") << -1 << -1
            << 0;
        // A bad locality position doesn't undo the country: "Страна 1" stays selected with its 3
        // localities listed and none of them chosen.
        QTest::newRow("locality beyond the list")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=3\r\n") << 0 << -1
            << 3;
        // Both 0x2 and $1 are read as hexadecimal, giving 2 and 1. The row also has bare line
        // feeds and other letter case in the section and keys, all of which must be accepted.
        QTest::newRow("hexadecimal and names in other case")
            << QByteArray("[form1]\nLISTBOX1ITEMINDEX=0x2\nListBox2ItemIndex=$1\n") << 2 << 1 << 3;
        QTest::newRow("values that don't convert")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=abc\r\nlistbox2ItemIndex=3x\r\n") << -1
            << -1 << 0;
        QTest::newRow("empty values")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=\r\nlistbox2ItemIndex=\r\n") << -1 << -1
            << 0;
        // The key counts only within its own section; the same name under another one is ignored.
        QTest::newRow("no section")
            << QByteArray("[Other]\r\nlistbox1ItemIndex=1\r\n") << -1 << -1 << 0;
    }
    void storedPositions() {
        QFETCH(QByteArray, file);
        QFETCH(int, country);
        QFETCH(int, locality);
        QFETCH(int, localities);
        makeCatalogue(3, 3);
        // The file must be in place before the window starts, as the positions are read then.
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"), file));
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), country);
        QCOMPARE(form->ListBox2->count(), localities);
        QCOMPARE(form->ListBox2->itemIndex(), locality);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // The added country sorts first and shifts the others down by one. Position 1 was "Страна 2"
    // when the catalogue had three countries and is "Страна 1" now; with no names in the file,
    // nothing corrects that.
    void countryAddedBeforeTheRememberedOne() {
        makeCatalogue(3, 2);
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"),
                                   "[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=0\r\n"));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Австрия"), QStringLiteral("Вена"), "x\n"));
        const auto form = start();
        QVERIFY(form);
        // The position is what is remembered, not the name.
        QCOMPARE(form->currentCountry(), std::string("Страна 1"));
        QCOMPARE(form->ListBox2->itemIndex(), 0);
    }

    // The names at the positions choose the place where the catalogue changed since; where they
    // are gone, the positions choose as they always did.
    void namesChooseTheSamePlace_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("removed");  // folders and playlists below data/
        QTest::addColumn<QString>("country");      // expected; empty for none
        QTest::addColumn<QString>("locality");
        // Positions and names agree here for the full catalogue: row 2 is "Страна 3" and row 1 is
        // "Пункт 2". Each removal below then shows which of the two is followed.
        const QByteArray third(
            "[FORM1]\r\nlistbox1ItemIndex=2\r\nlistbox2ItemIndex=1\r\n"
            "[PLACE]\r\ncountry=\"Страна 3\"\r\nlocality=\"Пункт 2\"\r\n");
        // Two countries remain, so position 2 is past the end; the name finds "Страна 3" at row 1.
        QTest::newRow("a country before it removed")
            << third << QStringList{"Страна 1"} << "Страна 3"
            << "Пункт 2";
        // Position 1 would now give "Пункт 3"; the name finds "Пункт 2" at row 0.
        QTest::newRow("a locality before it removed")
            << third << QStringList{"Страна 3/Пункт 1.m3u"} << "Страна 3"
            << "Пункт 2";
        // The name is gone and position 2 is past the two remaining countries, so nothing is
        // selected. Empty expected texts stand for that.
        QTest::newRow("the country itself removed: its position")
            << third << QStringList{"Страна 3"} << ""
            << "";
        // The name is gone but position 1 still exists, and the next locality has moved up into
        // it.
        QTest::newRow("the locality itself removed: its position")
            << third << QStringList{"Страна 3/Пункт 2.m3u"} << "Страна 3"
            << "Пункт 3";
        // The positions point at "Страна 1" and "Пункт 1", so only the names can give the expected
        // place. Their section and keys are found in any letter case.
        QTest::newRow("nothing removed, positions that disagree")
            << QByteArray(
                   "[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=0\r\n"
                   "[place]\r\nCountry=\"Страна 2\"\r\nLOCALITY=\"Пункт 3\"\r\n")
            << QStringList{} << "Страна 2"
            << "Пункт 3";
        // A locality name means something only inside its country, so alone it is ignored and both
        // positions apply.
        QTest::newRow("a locality name without its country's: positions")
            << QByteArray(
                   "[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=0\r\n"
                   "[PLACE]\r\nlocality=\"Пункт 3\"\r\n")
            << QStringList{} << "Страна 1"
            << "Пункт 1";
        // The remaining countries are "Страна 2" and "Страна 3"; position 1 therefore gives the
        // latter.
        QTest::newRow("positions only, a country removed: as before names")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=0\r\n")
            << QStringList{"Страна 1"} << "Страна 3"
            << "Пункт 1";
    }
    void namesChooseTheSamePlace() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, removed);
        QFETCH(QString, country);
        QFETCH(QString, locality);
        makeCatalogue(3, 3);
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"), file));
        for (const QString& entry : removed) {
            const QString path = folder_->dataPath() + u'/' + entry;
            // An entry is either a country folder, removed with its playlists, or a single
            // playlist file.
            QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        const auto form = start();
        QVERIFY(form);
        // With no selection the index is -1, and the text for it has to be empty to match the rows
        // that expect no place.
        QCOMPARE(form->ListBox1->text(form->ListBox1->itemIndex()), country);
        QCOMPARE(form->ListBox2->text(form->ListBox2->itemIndex()), locality);
        // Chosen, and listed as the country-chosen handling lists it.
        QCOMPARE(QString::fromStdString(form->currentCountry()), country);
        QVERIFY(watcher_->boxes().isEmpty());
    }

    // Names the settings file would otherwise trim, unquote or cut come back whole.
    void storedNamesReadBack_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("locality");
        QTest::newRow("equals sign and semicolon") << "; Страна = 1"
                                                   << "a=b;c";
        QTest::newRow("blanks at the ends") << "  Страна "
                                            << " Пункт  ";
        QTest::newRow("quotes") << "\"Страна\""
                                << "'Пункт'";
        // The name already contains what looks like an escape: %20 must come back as three
        // characters, not as a blank.
        QTest::newRow("per cent sign and tab") << "100%20"
                                               << "a\tb";
        // The settings file is made of lines, so a raw line break would end the value after the
        // first word.
        QTest::newRow("a line break") << "две\nстроки"
                                      << "Пункт";
    }
    void storedNamesReadBack() {
        QFETCH(QString, country);
        QFETCH(QString, locality);
        // Another country and another locality stand beside the wanted ones, so a window that just
        // took the sole entry could not pass.
        QVERIFY(folder_->addPlaylist(QStringLiteral("Австрия"), QStringLiteral("Вена"), "x\n"));
        QVERIFY(folder_->addPlaylist(country, QStringLiteral("Другой"), "x\n"));
        QVERIFY(folder_->addPlaylist(country, locality, "x\n"));
        {
            const auto form = start();
            QVERIFY(form);
            const auto countryRow =
                static_cast<int>(form->ListBox1->names().find(country.toStdString()));
            // The search result is checked against the count before it is used as a row, so a name
            // missing from the list fails here.
            QVERIFY(countryRow < form->ListBox1->count());
            form->ListBox1->setItemIndex(countryRow);
            // The country's handler is called directly after the index is set, so that the second
            // list holds this country's localities before one is looked up.
            form->ListBox1Click();
            const auto localityRow =
                static_cast<int>(form->ListBox2->names().find(locality.toStdString()));
            QVERIFY(localityRow < form->ListBox2->count());
            form->ListBox2->setItemIndex(localityRow);
            QVERIFY(form->close());
        }
        // Positions that name nothing: the names alone choose.
        QVERIFY(settings::writeProfileStrings(kSettingsFile, kSelectionSection,
                                              {{kCountryKey, "-1"}, {kLocalityKey, "-1"}}));
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->text(form->ListBox1->itemIndex()), country);
        QCOMPARE(form->ListBox2->text(form->ListBox2->itemIndex()), locality);
    }

    // The lists of the start are read while the window is built; a box that holds the start
    // (here a hot key that can't be had) may wait for as long as the user likes, and what
    // changed in the catalogue meanwhile is listed all the same.
    void catalogueChangedWhileAStartBoxWaits() {
        makeCatalogue(3, 2);
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"),
                                   "[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=0\r\n"));
        bool changed = false;
        // The watcher may call this for more than one box. Once changed is true the short circuit
        // keeps the playlists from being added again.
        watcher_->setOnBox([&](QMessageBox*) {
            changed =
                changed ||
                (folder_->addPlaylist(QStringLiteral("Австрия"), QStringLiteral("Вена"), "x\n") &&
                 folder_->addPlaylist(QStringLiteral("Страна 1"), QStringLiteral("Пункт 0"),
                                      "x\n"));
        });
        // Declared before the window, so it is destroyed after the window that uses its services.
        FakeDesktop desktop({1});
        const auto form = startMainWindow(*watcher_, desktop.services());
        QVERIFY(form);
        // Proves that a box did appear and that both playlists were added while it waited;
        // otherwise the checks below would say nothing about a late change.
        QVERIFY(changed);
        // Three countries and the added one make 4. Position 1 is applied to the new list, where
        // it is "Страна 1" and no longer "Страна 2", and that country's added locality brings its
        // count to 3 and sorts first.
        QCOMPARE(form->ListBox1->count(), 4);
        QCOMPARE(form->currentCountry(), std::string("Страна 1"));
        QCOMPARE(form->ListBox2->count(), 3);
        QCOMPARE(form->ListBox2->name(0), std::string("Пункт 0"));
    }

    // Saving edits the file in place. The existing key keeps its spelling and position, the
    // missing one is added at the end of the section found as [Form1], and [PLACE] goes to the end
    // of the file. The comment line, the other section and the extra key stay as they were.
    void closeKeepsOtherLines() {
        makeCatalogue(2, 2);
        QVERIFY(folder_->writeFile(
            QStringLiteral("data/setings.ini"),
            "; by hand\r\n[Other]\r\nkey=value\r\n[Form1]\r\nListBox1ItemIndex=1\r\nextra=1\r\n"));
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), 1);
        form->ListBox2->setFocus();
        QTest::keyClick(form->ListBox2, Qt::Key_End);
        QVERIFY(form->close());
        QCOMPARE(
            settings(),
            QByteArray("; by hand\r\n[Other]\r\nkey=value\r\n[Form1]\r\nListBox1ItemIndex=1\r\n"
                       "extra=1\r\nlistbox2ItemIndex=1\r\n[PLACE]\r\ncountry=\"Страна 2\"\r\n"
                       "locality=\"Пункт 2\"\r\n"));
    }

    void readOnlySettingsFileKeepsTheWindowOpen() {
        // Permission bits don't hold back a privileged user, so the write would succeed and the
        // test would prove nothing. In that case this test is run again as an unprivileged user,
        // and its exit code 0 is the result.
        if (!permissionsApply()) {
            QCOMPARE(runAsUnprivileged(QStringLiteral("readOnlySettingsFileKeepsTheWindowOpen")),
                     0);
            return;
        }
        makeCatalogue(2, 2);
        const QByteArray before("[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=-1\r\n");
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"), before));
        // Done after the file is written and before the window starts: the settings can still be
        // read, but not saved.
        QVERIFY(::chmod("data/setings.ini", 0444) == 0);
        const auto form = start();
        QVERIFY(form);
        form->ListBox1->setFocus();
        // Moves to the second country, so the selection differs from the file and a write that got
        // through would change its bytes.
        QTest::keyClick(form->ListBox1, Qt::Key_End);
        // A failed save refuses the close: the window stays visible, one box names the file, and
        // the old contents remain whole.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(watcher_->texts(),
                 QStringList{QStringLiteral("Unable to write to data/setings.ini.")});
        QCOMPARE(settings(), before);
        // The window stays usable.
        QTest::keyClick(form->ListBox1, Qt::Key_Home);
        QCOMPARE(form->ListBox1->itemIndex(), 0);
    }
};

// The tests show real widgets and send them keys, which needs a full application object.
QTEST_MAIN(TestSelectionSettings)
#include "test_selection_settings.moc"
