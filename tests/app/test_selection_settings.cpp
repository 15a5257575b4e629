// SPDX-License-Identifier: GPL-3.0-or-later
// The two list positions survive a restart through data/setings.ini.
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "app/unit1.h"
#include "support/fake_desktop.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "support/unprivileged.h"
#include "widgets/sorted_list_box.h"

class TestSelectionSettings final : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;

    std::unique_ptr<TForm1> start() { return startMainWindow(*watcher_); }

    // Countries "Страна 1" .. "Страна N", each with localities "Пункт 1" .. "Пункт M".
    void makeCatalogue(int countries, int localities) const {
        for (int c = 1; c <= countries; ++c) {
            for (int l = 1; l <= localities; ++l) {
                QVERIFY(folder_->addPlaylist(QStringLiteral("Страна %1").arg(c),
                                             QStringLiteral("Пункт %1").arg(l),
                                             "http://127.0.0.1:1/x_0.mp3\r\n"));
            }
        }
    }

    QByteArray settings() const { return folder_->readFile(QStringLiteral("data/setings.ini")); }

  private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        watcher_ = std::make_unique<ModalWatcher>();
    }
    void cleanup() {
        watcher_.reset();
        folder_.reset();
    }

    void firstStartSelectsNothing() {
        makeCatalogue(3, 2);
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), -1);
        QCOMPARE(form->ListBox2->count(), 0);
        QVERIFY(form->close());
        QCOMPARE(settings(),
                 QByteArray("[FORM1]\r\nlistbox1ItemIndex=-1\r\nlistbox2ItemIndex=-1\r\n"));
    }

    void roundTrip() {
        makeCatalogue(4, 7);
        {
            const auto form = start();
            QVERIFY(form);
            form->ListBox1->setFocus();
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
                 QByteArray("[FORM1]\r\nlistbox1ItemIndex=2\r\nlistbox2ItemIndex=5\r\n"));

        const auto form = start();

        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), 2);
        QCOMPARE(form->currentCountry(), std::string("Страна 3"));
        QCOMPARE(form->ListBox2->count(), 7);
        QCOMPARE(form->ListBox2->itemIndex(), 5);
        QCOMPARE(form->ListBox2->text(form->ListBox2->currentIndex().row()),
                 QStringLiteral("Пункт 6"));
        // Restoring plays nothing.
        QCOMPARE(form->player().currentStream(), 0u);
        QVERIFY(form->currentPlaylistName().empty());
        QVERIFY(watcher_->boxes().isEmpty());
    }

    void storedPositions_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("country");
        QTest::addColumn<int>("locality");
        QTest::addColumn<int>("localities");
        QTest::newRow("both") << QByteArray(
                                     "[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=2\r\n")
                              << 1 << 2 << 3;
        QTest::newRow("country beyond the list")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=3\r\nlistbox2ItemIndex=1\r\n") << -1 << -1
            << 0;
        QTest::newRow("locality beyond the list")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=3\r\n") << 0 << -1
            << 3;
        QTest::newRow("hexadecimal and names in other case")
            << QByteArray("[form1]\nLISTBOX1ITEMINDEX=0x2\nListBox2ItemIndex=$1\n") << 2 << 1 << 3;
        QTest::newRow("values that don't convert")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=abc\r\nlistbox2ItemIndex=3x\r\n") << -1
            << -1 << 0;
        QTest::newRow("empty values")
            << QByteArray("[FORM1]\r\nlistbox1ItemIndex=\r\nlistbox2ItemIndex=\r\n") << -1 << -1
            << 0;
        QTest::newRow("no section")
            << QByteArray("[Other]\r\nlistbox1ItemIndex=1\r\n") << -1 << -1 << 0;
    }
    void storedPositions() {
        QFETCH(QByteArray, file);
        QFETCH(int, country);
        QFETCH(int, locality);
        QFETCH(int, localities);
        makeCatalogue(3, 3);
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"), file));
        const auto form = start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->itemIndex(), country);
        QCOMPARE(form->ListBox2->count(), localities);
        QCOMPARE(form->ListBox2->itemIndex(), locality);
        QVERIFY(watcher_->boxes().isEmpty());
    }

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

    // The lists of the start are read while the window is built; a box that holds the start
    // (here a hot key that can't be had) may wait for as long as the user likes, and what
    // changed in the catalogue meanwhile is listed all the same.
    void catalogueChangedWhileAStartBoxWaits() {
        makeCatalogue(3, 2);
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"),
                                   "[FORM1]\r\nlistbox1ItemIndex=1\r\nlistbox2ItemIndex=0\r\n"));
        bool changed = false;
        watcher_->setOnBox([&](QMessageBox*) {
            changed =
                changed ||
                (folder_->addPlaylist(QStringLiteral("Австрия"), QStringLiteral("Вена"), "x\n") &&
                 folder_->addPlaylist(QStringLiteral("Страна 1"), QStringLiteral("Пункт 0"),
                                      "x\n"));
        });
        FakeDesktop desktop({1});
        const auto form = startMainWindow(*watcher_, desktop.services());
        QVERIFY(form);
        QVERIFY(changed);
        QCOMPARE(form->ListBox1->count(), 4);
        QCOMPARE(form->currentCountry(), std::string("Страна 1"));
        QCOMPARE(form->ListBox2->count(), 3);
        QCOMPARE(form->ListBox2->name(0), std::string("Пункт 0"));
    }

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
                       "extra=1\r\nlistbox2ItemIndex=1\r\n"));
    }

    void readOnlySettingsFileKeepsTheWindowOpen() {
        if (!permissionsApply()) {
            QCOMPARE(runAsUnprivileged(QStringLiteral("readOnlySettingsFileKeepsTheWindowOpen")),
                     0);
            return;
        }
        makeCatalogue(2, 2);
        const QByteArray before("[FORM1]\r\nlistbox1ItemIndex=0\r\nlistbox2ItemIndex=-1\r\n");
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"), before));
        QVERIFY(::chmod("data/setings.ini", 0444) == 0);
        const auto form = start();
        QVERIFY(form);
        form->ListBox1->setFocus();
        QTest::keyClick(form->ListBox1, Qt::Key_End);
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

QTEST_MAIN(TestSelectionSettings)
#include "test_selection_settings.moc"
