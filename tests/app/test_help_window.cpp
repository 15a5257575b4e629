// SPDX-License-Identifier: GPL-3.0-or-later
// The help window on Qt's offscreen platform: settings, the page beside the executable, showing,
// hiding and a missing page.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <memory>

#include "help/unit2.h"
#include "support/fixture_files.h"
#include "support/modal_watcher.h"
#include "widgets/status_line.h"

namespace {

// Exercises the help window TForm2 against real files in a help folder beside the test executable.
// The page is read while the form is constructed, so a test that needs other content changes the
// files before it builds the form. Most tests then get an active window from shownHelp, send it
// keys, and compare the browser's source, text, scroll position or caret with what is expected.
// The files are shared by all tests, and init writes both pages anew each time, so damage done by
// one test does not reach the next.
QString helpFolder() {
    return QCoreApplication::applicationDirPath() + "/help";
}
QString helpPage() {
    return helpFolder() + "/help.htm";
}

// Long enough to scroll, with a link to a second page at the top.
QByteArray longPage(const QByteArray& heading) {
    // The 300 paragraphs give the vertical scroll bar a range, which closing needs to set a
    // position halfway down. The link stands before them, so one Tab from the top reaches it.
    QByteArray page =
        "<html><body><h1>" + heading + "</h1><p><a href=\"second.htm\">Дальше</a></p>";
    for (int line = 0; line < 300; ++line) {
        page += "<p>Строка " + QByteArray::number(line) + "</p>";
    }
    return page + "</body></html>";
}

// Null means the window did not become active in time. QVERIFY returns from a void function and
// cannot be used here, so callers check the pointer themselves.
std::unique_ptr<TForm2> shownHelp() {
    auto form = std::make_unique<TForm2>();
    form->showHelp();
    if (!QTest::qWaitForWindowActive(form.get())) {
        return nullptr;
    }
    return form;
}

}  // namespace

// Qt Test runs init before each test function and again before each row of a data-driven one.
class TestHelpWindow final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        // mkpath also succeeds when the folder exists, so this serves both the usual case and the
        // one where missingPage has removed it.
        QDir().mkpath(helpFolder());
        QVERIFY(writeFixtureFile(helpPage(), longPage("Справка программы")));
        QVERIFY(writeFixtureFile(helpFolder() + "/second.htm",
                                 "<html><body><p>Вторая страница</p></body></html>"));
    }

    // Runs once after the last test, so that no help folder is left beside the executable.
    void cleanupTestCase() { QDir(helpFolder()).removeRecursively(); }

    void createdHiddenWithItsSettings() {
        TForm2 form;
        QVERIFY(!form.isVisible());
        QCOMPARE(form.windowTitle(), QString("Справка Brisolt"));
        QCOMPARE(form.windowType(), Qt::Window);
        QCOMPARE(form.pos(), QPoint(192, 107));
        QCOMPARE(form.size(), QSize(862, 613));
        QVERIFY(!form.WebBrowser1->accessibleName().isEmpty());

        form.showHelp();
        // Exposure is enough here: geometry and modality are compared, and no key is sent that
        // would need an active window.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.isModal());
        QCOMPARE(form.pos(), QPoint(192, 107));
        // The page fills the window above the one-line status bar, and follows its size.
        const auto fillsTheWindow = [&form] {
            // QRect::bottom() is top + height - 1, hence the + 1. In a window 300 high with a line
            // of 20, the page covers rows 0 to 279, the line starts at 280 and ends at 299, which
            // is also form.rect().bottom().
            const QRect page = form.WebBrowser1->geometry();
            const QRect line = form.StatusLine1->parentWidget()->geometry();
            return page.topLeft() == QPoint(0, 0) && page.width() == form.width() &&
                   line.top() == page.bottom() + 1 && line.bottom() == form.rect().bottom() &&
                   line.height() < 40;
        };
        QVERIFY(fillsTheWindow());
        // Smaller than the start size both ways, so a page of fixed size would stick out and fail.
        // The layout may follow through later events, so the next check is retried.
        form.resize(500, 300);
        QTRY_VERIFY(fillsTheWindow());
    }

    // The page is looked up beside the executable, whatever the working directory holds.
    void pageFoundBesideExecutable() {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QDir(elsewhere.path()).mkpath("help");
        QVERIFY(writeFixtureFile(elsewhere.path() + "/help/help.htm", "<p>Чужая страница</p>"));
        const QString previous = QDir::currentPath();
        // The working directory belongs to the whole process. It points at the decoy just while
        // the form is built, and is put back before the comparisons, any of which could leave the
        // function early.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        TForm2 form;
        QDir::setCurrent(previous);

        QCOMPARE(form.WebBrowser1->source(), QUrl::fromLocalFile(helpPage()));
        QVERIFY(form.WebBrowser1->toPlainText().contains("Справка программы"));
        QVERIFY(!form.WebBrowser1->toPlainText().contains("Чужая"));
    }

    void showBringsToFrontWithoutReload() {
        TForm2 form;
        // Written after the form has read its page. If showHelp read the file again, the new text
        // would appear in the last two checks.
        QVERIFY(writeFixtureFile(helpPage(), "<p>Новая страница</p>"));
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        // The first round opens a hidden window, the second raises one that is already visible but
        // lies behind the other.
        for (int time = 0; time < 2; ++time) {
            form.showHelp();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QVERIFY(other.isVisible());
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        QVERIFY(form.WebBrowser1->toPlainText().contains("Справка программы"));
        QVERIFY(!form.WebBrowser1->toPlainText().contains("Новая"));
    }

    void showRestoresMinimised() {
        auto form = shownHelp();
        QVERIFY(form);
        form->showMaximized();
        // Adds the minimised flag and keeps the maximised one. Restoring must clear the first
        // alone: a plain showNormal() would lose both, and the last check would fail.
        form->setWindowState(form->windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(form->isMinimized());
        form->showHelp();
        QTRY_VERIFY(!form->isMinimized());
        QVERIFY(form->isMaximized());
    }

    void closing_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("hides");
        QTest::newRow("Esc in the page") << "esc-page" << true;
        QTest::newRow("Esc on the window") << "esc-window" << true;
        QTest::newRow("close button") << "close" << true;
        // The control row: an ordinary key must leave the window open, so hiding on any key at all
        // would not pass.
        QTest::newRow("another key") << "down" << false;
    }

    // Closing only hides: the page, the link followed and the scroll position stay.
    void closing() {
        QFETCH(QString, way);
        QFETCH(bool, hides);
        auto form = shownHelp();
        QVERIFY(form);
        // A QPointer turns null when its object is deleted, so the later QVERIFY(browser) proves
        // that closing did not destroy the page. A plain pointer would dangle unnoticed.
        QPointer<QTextBrowser> browser = form->WebBrowser1;
        browser->setFocus();
        QScrollBar* scroll = browser->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        // Halfway differs from both ends, so a jump to the top or the bottom on reopening would
        // show.
        scroll->setValue(scroll->maximum() / 2);
        const int position = scroll->value();

        if (way == "esc-page") {
            QTest::keyClick(browser, Qt::Key_Escape);
        } else if (way == "esc-window") {
            // Sent to the window itself and not to the page, since Esc has to work at either
            // target.
            QTest::keyClick(form.get(), Qt::Key_Escape);
        } else if (way == "close") {
            QVERIFY(form->close());
        } else {
            QTest::keyClick(browser, Qt::Key_Down);
        }
        QCOMPARE(form->isVisible(), !hides);
        QVERIFY(browser);
        // The Down key may have moved the page, and the window was never hidden, so the checks on
        // reopening do not apply.
        if (!hides) {
            return;
        }
        form->showHelp();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(browser->source(), QUrl::fromLocalFile(helpPage()));
        QCOMPARE(scroll->value(), position);
    }

    void followedLinkStays() {
        auto form = shownHelp();
        QVERIFY(form);
        QTextBrowser* browser = form->WebBrowser1;
        browser->setFocus();
        // Tab moves to the page's one link and Return follows it. The relative second.htm resolves
        // against the page's own address, so it is found in the help folder.
        QTest::keyClick(browser, Qt::Key_Tab);
        QTest::keyClick(browser, Qt::Key_Return);
        const QUrl second = QUrl::fromLocalFile(helpFolder() + "/second.htm");
        QTRY_COMPARE(browser->source(), second);

        QTest::keyClick(browser, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        form->showHelp();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(browser->source(), second);
        QVERIFY(browser->toPlainText().contains("Вторая страница"));
    }

    // The page by its structure: each step a key, the paragraph the caret is in afterwards and
    // what the window says of it; nothing is ever selected, so a reader says no "выделен".
    void structure_data() {
        QTest::addColumn<QStringList>("keys");  // "H", "Shift+H", "Tab", "Shift+Tab", "Enter"
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("said");
        // The caret starts in the title "Справка", itself a heading, so the first H goes on to the
        // next one.
        QTest::newRow("H: the next heading") << QStringList{"H"} << "Первый раздел"
                                             << "Первый раздел, заголовок";
        QTest::newRow("H twice") << QStringList{"H", "H"} << "Второй раздел"
                                 << "Второй раздел, заголовок";
        QTest::newRow("Shift+H: back") << QStringList{"H", "H", "Shift+H"} << "Первый раздел"
                                       << "Первый раздел, заголовок";
        QTest::newRow("H past the last heading stays, and says so")
            << QStringList{"H", "H", "H"} << "Второй раздел"
            << "Больше нет заголовков";
        QTest::newRow("Shift+H before the first heading: the same")
            << QStringList{"Shift+H"} << "Справка"
            << "Больше нет заголовков";
        QTest::newRow("Tab: the first link") << QStringList{"Tab"} << "Ко второму разделу"
                                             << "Ко второму разделу, ссылка";
        // The second link consists of "Клавиша " and a bold "F1". Stopping at each format would
        // take an extra Tab and announce half the name. The block also holds "и ещё", which is
        // outside the link and so is not said.
        QTest::newRow("Tab twice: a link of two formats is one link")
            << QStringList{"Tab", "Tab"} << "Клавиша F1 и ещё"
            << "Клавиша F1, ссылка";
        QTest::newRow("Shift+Tab: back")
            << QStringList{"Tab", "Tab", "Shift+Tab"} << "Ко второму разделу"
            << "Ко второму разделу, ссылка";
        QTest::newRow("Enter on a link: its target read")
            << QStringList{"Tab", "Enter"} << "Второй раздел"
            << "Второй раздел, заголовок";
    }

    void structure() {
        QFETCH(QStringList, keys);
        QFETCH(QString, block);
        QFETCH(QString, said);
        // Replaces the page from init, and must come before shownHelp because the form reads the
        // file when it is built.
        QVERIFY(
            writeFixtureFile(helpPage(),
                             "<html><body><h1>Справка</h1><p>Вступление.</p><h2>Первый раздел</h2>"
                             "<p><a href=\"#two\">Ко второму разделу</a></p>"
                             "<p><a href=\"#two\">Клавиша <b>F1</b></a> и ещё</p>"
                             "<p>Текст.</p><h2><a name=\"two\"></a>Второй раздел</h2><p>Конец.</p>"
                             "</body></html>"));
        auto form = shownHelp();
        QVERIFY(form);
        QTextBrowser* browser = form->WebBrowser1;
        browser->setFocus();
        for (const QString& key : keys) {
            const bool shift = key.startsWith("Shift+");
            // "Shift+" has six characters, so "Shift+Tab" becomes "Tab" with shift set. It is sent
            // as Key_Backtab with the Shift modifier, the way Qt reports that combination. A name
            // other than H or Tab, here "Enter", becomes Key_Return.
            const QString name = shift ? key.mid(6) : key;
            const Qt::Key code = name == "H"     ? Qt::Key_H
                                 : name == "Tab" ? (shift ? Qt::Key_Backtab : Qt::Key_Tab)
                                                 : Qt::Key_Return;
            QTest::keyClick(browser, code, shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QVERIFY(!browser->textCursor().hasSelection());
        QCOMPARE(browser->textCursor().block().text().trimmed(), block);
        QCOMPARE(form->StatusLine1->text(), said);
        // Tab must move among the links without carrying the focus out of the page.
        QCOMPARE(QApplication::focusWidget(), browser);
    }

    // A screen reader's title command names the window: a frame with the window's caption.
    void frameForTheTitleCommand() {
        auto form = shownHelp();
        QVERIFY(form);
        // Qt's accessibility cache owns the interface, so it is not deleted here.
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(form.get());
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->role(), QAccessible::Window);
        QCOMPARE(frame->text(QAccessible::Name), QStringLiteral("Справка Brisolt"));
    }

    void missingPage_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("no help folder") << "no-folder";
        QTest::newRow("no page") << "no-page";
        QTest::newRow("folder in the page's place") << "folder";
    }

    // No box of ours: the window opens and says in one line what is missing.
    void missingPage() {
        QFETCH(QString, damage);
        if (damage == "no-folder") {
            QVERIFY(QDir(helpFolder()).removeRecursively());
        } else {
            QVERIFY(QFile::remove(helpPage()));
            if (damage == "folder") {
                // The path now exists but is a directory, so a mere test for existence would take
                // it for a page. The file had to be removed first, because a directory cannot be
                // made over it.
                QVERIFY(QDir().mkpath(helpPage()));
            }
        }
        // In place before the form is built, so that a box shown during construction is noticed
        // too.
        ModalWatcher watcher;
        auto form = shownHelp();
        QVERIFY(form);
        // Gives a box that comes through the event loop time to appear before the list is found
        // empty.
        QTest::qWait(100);
        QVERIFY2(watcher.boxes().isEmpty(), qPrintable(watcher.texts().join('\n')));
        QVERIFY(form->WebBrowser1->toPlainText().contains("Страница справки не найдена"));
        QVERIFY(form->WebBrowser1->toPlainText().contains(helpPage()));
        // In the last row help.htm is a directory. Removing it with the folder lets the next init
        // write a file of that name.
        QDir(helpFolder()).removeRecursively();
    }
};

QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
