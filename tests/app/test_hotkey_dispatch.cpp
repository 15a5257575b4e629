// SPDX-License-Identifier: GPL-3.0-or-later
// What the system-wide hot keys do once the desktop reports them, through stand-ins for the
// desktop's hot keys and sounds: which ones beep first, and which command each runs; the error
// cue of a forecast that did not open, and none while a screen reader says why.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app/unit1.h"
#include "support/fake_desktop.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"

namespace {

const QString kBeep = QStringLiteral("cue %1").arg(static_cast<int>(platform::Cue::HotKey));
const QString kFailedOpen =
    QStringLiteral("cue %1").arg(static_cast<int>(platform::Cue::FailedOpen));

}  // namespace

class TestHotKeyDispatch final : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;
    std::unique_ptr<FakeDesktop> desktop_;

    std::unique_ptr<TForm1> start() {
        auto form = startMainWindow(*watcher_, desktop_->services());
        desktop_->journal->clear();
        return form;
    }

  private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        // Nothing listens there: a forecast fails at once and in silence.
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                     "http://127.0.0.1:1/m_0.mp3\n"));
        watcher_ = std::make_unique<ModalWatcher>();
        desktop_ = std::make_unique<FakeDesktop>();
        watcher_->setOnBox([journal = desktop_->journal](QMessageBox* box) {
            journal->append(QStringLiteral("box ") + box->text());
        });
    }

    void cleanup() {
        watcher_.reset();
        desktop_.reset();
        folder_.reset();
    }

    void dispatch_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("chosen");  // a country and a locality selected before the press
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QString>("playlistAfter");
        QTest::addColumn<bool>("visibleAfter");

        // The playlist's address answers nothing here, so the error cue follows the beep.
        QTest::newRow("1 plays today's forecast")
            << 1 << true << QStringList{kBeep, kFailedOpen} << "Москва.m3u" << true;
        QTest::newRow("1 with nothing chosen")
            << 1 << false
            << QStringList{kBeep, "box Вы не выбрали страну", "box Вы не выбрали город"} << ""
            << true;
        QTest::newRow("2 stops") << 2 << true << QStringList{kBeep} << "" << true;
        QTest::newRow("2 with nothing chosen")
            << 2 << false << QStringList{kBeep, "box Вам нечего останавливать!"} << "" << true;
        QTest::newRow("3 restores, silently") << 3 << true << QStringList{} << "" << true;
        QTest::newRow("4 hides") << 4 << true << QStringList{kBeep} << "" << false;
        QTest::newRow("another id does nothing") << 5 << true << QStringList{} << "" << true;
    }

    void dispatch() {
        QFETCH(int, id);
        QFETCH(bool, chosen);
        QFETCH(QStringList, journal);
        QFETCH(QString, playlistAfter);
        QFETCH(bool, visibleAfter);

        const auto form = start();
        QVERIFY(form);
        if (chosen) {
            form->ListBox1->setItemIndex(0);
            form->ListBox1Click();
            form->ListBox2->setItemIndex(0);
        }
        // The focus elsewhere, so that a restore must bring it to the country list.
        form->Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form->Edit1);

        desktop_->hotKeys->press(id);
        QTRY_COMPARE(*desktop_->journal, journal);
        // Nothing more comes after a while.
        QTest::qWait(200);
        QCOMPARE(*desktop_->journal, journal);
        QCOMPARE(QString::fromStdString(form->currentPlaylistName()), playlistAfter);
        QCOMPARE(form->isVisible(), visibleAfter);
        if (id == 3) {
            QCOMPARE(form->focusWidget(), form->ListBox1);
        }
    }

    // With a screen reader the spoken reason is the failure's signal: no cue under its words.
    void failedOpenUnderAScreenReaderHasNoCue() {
        const auto form = start();
        QVERIFY(form);
        desktop_->screenReader->running = true;
        form->ListBox1->setItemIndex(0);
        form->ListBox1Click();
        form->ListBox2->setItemIndex(0);
        desktop_->hotKeys->press(1);
        QTRY_COMPARE(form->statusText(),
                     QStringLiteral("Прогноз не открыт: нет соединения с сервером"));
        QTest::qWait(200);
        QCOMPARE(*desktop_->journal, QStringList{kBeep});
    }

    void restoreBringsBackAHiddenWindow() {
        const auto form = start();
        QVERIFY(form);
        form->Button3Click();
        QVERIFY(!form->isVisible());
        desktop_->hotKeys->press(3);
        QTRY_VERIFY(form->isVisible());
        // Whether the window system lets it become active is its own affair; the focus within it
        // is ours.
        QCOMPARE(form->focusWidget(), form->ListBox1);
        QVERIFY(desktop_->journal->isEmpty());
    }

    void refusedCombinationsAreAnnouncedInOrder() {
        desktop_ = std::make_unique<FakeDesktop>(std::set<int>{2, 4});
        watcher_->setOnBox([journal = desktop_->journal](QMessageBox* box) {
            journal->append(QStringLiteral("box ") + box->text());
        });
        const auto form = startMainWindow(*watcher_, desktop_->services());
        QVERIFY(form);
        QCOMPARE(desktop_->journal->mid(0, 2),
                 (QStringList{"box Unable to assign alt-Shift-F2 as hotkey.",
                              "box Unable to assign Shift-F4 as hotkey."}));
        QCOMPARE(desktop_->hotKeys->registered(), (QList<int>{1, 3}));
    }
};

QTEST_MAIN(TestHotKeyDispatch)
#include "test_hotkey_dispatch.moc"
