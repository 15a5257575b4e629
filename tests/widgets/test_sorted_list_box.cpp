// SPDX-License-Identifier: GPL-3.0-or-later
// The sorted list of the main window: order by the user's locale, names kept byte for byte, and
// userSelected for the user's own selections (mouse, navigation keys, type-ahead) only.
#include <QApplication>
#include <QCollator>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/type_ahead.h"
#include "widgets/sorted_list_box.h"

using namespace Qt::StringLiterals;

namespace {

using Names = std::vector<std::string>;

// The list takes its names as bytes, so the readable test texts are converted to UTF-8 here. The
// order is kept, which lets a test hand over an unsorted list on purpose.
Names toNames(const QStringList& texts) {
    Names names;
    for (const QString& text : texts) {
        names.push_back(text.toStdString());
    }
    return names;
}

// Reads the list back in the order it shows, so a position in the result is a row number. rowOf
// depends on that.
QStringList itemTexts(const SortedListBox& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts << list.text(row);
    }
    return texts;
}

// Where the list shows row, in its viewport.
QRect rowRect(const SortedListBox& list, int row) {
    return list.visualRect(list.model()->index(row, 0));
}

// "Пункт 000" .. : sorted as numbered.
Names numbered(int count) {
    Names names;
    // Counts down, so the names arrive in reverse: numbered(3) gives 002, 001, 000. Only when the
    // list has sorted them does row i hold the name with number i, which the tests on rows take
    // for granted.
    for (int i = count - 1; i >= 0; --i) {
        // The number is padded with zeros to three digits, 7 becoming "007". Without the padding
        // "Пункт 10" would sort before "Пункт 9"; with it, text order and number order agree for
        // up to 1000 names.
        names.push_back(QStringLiteral("Пункт %1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    }
    return names;
}

// Types text as a keyboard does: one key press per character, with the character's text.
void type(QWidget* widget, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const QChar c : text) {
        // Qt's codes for letter keys are those of the capital letters, so "с" is sent with the
        // code of "С". The text of the event keeps the case that was given, which is what the
        // "мУР" row needs. Each UTF-16 unit becomes one key press, so the texts must stay within
        // single-unit characters.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), modifiers);
    }
}

// The order checked is Russian collation, whichever locale the test is started in.
void useRussianLocale() {
    // Both variables are set because LC_ALL, when present, overrides LANG; setting LANG alone
    // would leave the order to the environment of whoever starts the test.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");
}
// Registers the function to run during static initialisation, before main creates the application.
// Set later, from a test slot for example, the variables could come after the system locale had
// already been read.
Q_CONSTRUCTOR_FUNCTION(useRussianLocale)

// Localities for type-ahead and search, given out of order.
const QStringList kCities = {u"Сочи"_s,   u"Самара"_s,       u"Мурманск"_s,        u"Саратов"_s,
                             u"Москва"_s, u"Ясная Поляна"_s, u"Санкт-Петербург"_s, u"Ясная"_s};

}  // namespace

// Drives a SortedListBox through names, mouse, keys and program calls. Most tests follow one path:
// give the list its names, put the selection on a start row, attach a spy to userSelected, act
// once, then compare the row and the number of signals. The spy comes after the start row is set,
// so that it counts the action alone. checkConsistent closes most of the tests that move a
// selection.
class TestSortedListBox final : public QObject {
    Q_OBJECT

  private:
    // Made anew by init and destroyed by cleanup around every test and every data row, so no
    // selection, scroll position or half-typed search text passes from one row to the next.
    std::unique_ptr<SortedListBox> list_;

    // Makes the viewport show exactly `rows` whole rows and half of the next.
    void showRows(int rows) {
        // Needs a list with at least one name, since row 0 is what gets measured. The check below
        // stops the helper if no height came back.
        const int rowHeight = list_->sizeHintForRow(0);
        QVERIFY(rowHeight > 0);
        // What the widget needs beyond its viewport, such as the frame. It is added to the new
        // height because the rows have to fit the viewport, not the widget.
        const int frame = list_->height() - list_->viewport()->height();
        // With rows of 20 pixels and rows = 10 the viewport becomes 210 pixels high: ten whole
        // rows and 10 pixels of the eleventh. The half row is there to show that a page counts
        // whole rows only.
        list_->resize(list_->width(), rows * rowHeight + rowHeight / 2 + frame);
        // The check is retried because the new size may reach the viewport only after events are
        // handled. A failure returns from this helper alone, so the caller has to ask whether the
        // test has failed.
        QTRY_COMPARE(list_->viewport()->height(), rows * rowHeight + rowHeight / 2);
    }

    // Selected and current always agree, and the selected item is in sight.
    void checkConsistent() const {
        // An invalid index has row -1, the same value that stands for no selection, so one
        // comparison serves both cases. The checks return only from this helper when they fail,
        // which is why the tests call it as their last step.
        const int row = list_->itemIndex();
        QCOMPARE(list_->currentIndex().row(), row);
        if (row >= 0) {
            QVERIFY(list_->selectionModel()->isSelected(list_->model()->index(row, 0)));
            const QRect shown = rowRect(*list_, row);
            // The whole rectangle must be visible, its width included, so this helper suits lists
            // whose names are narrower than the viewport.
            QVERIFY2(list_->viewport()->rect().contains(shown), "selected item out of sight");
        } else {
            QVERIFY(list_->selectionModel()->selectedIndexes().isEmpty());
        }
    }

    // Gives -1 for a text that isn't in the list. The tables use that: a null start or expected
    // text isn't among the cities, so it turns into -1, which is nothing selected. With duplicates
    // the first row is returned.
    int rowOf(const QString& text) const {
        return static_cast<int>(itemTexts(*list_).indexOf(text));
    }

  private Q_SLOTS:
    void init() {
        list_ = std::make_unique<SortedListBox>();
        list_->resize(300, 400);
        list_->show();
        // Mouse positions and scrolling depend on a window that has really been laid out, so the
        // test waits until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
        list_->activateWindow();
        list_->setFocus();
        // Activation is up to the window system and may come late; the focus is therefore awaited,
        // not checked once.
        QTRY_VERIFY(list_->hasFocus());
    }

    void cleanup() { list_.reset(); }

    void sortsAsTheLocale_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("shown");
        // The Russian locale puts Cyrillic before Latin, the reverse of code point order. Within
        // the Latin names "amsterdam" precedes "Berlin" although a capital B has the smaller code.
        QTest::newRow("Cyrillic before Latin")
            << QStringList{u"Berlin"_s, u"Москва"_s, u"amsterdam"_s, u"Абакан"_s}
            << QStringList{u"Абакан"_s, u"Москва"_s, u"amsterdam"_s, u"Berlin"_s};
        // The names differ in the third letter, А, б, в, г, and that alone decides. Comparing
        // codes would put "абв" last, after the three names that begin with a capital.
        QTest::newRow("letter case ignored") << QStringList{u"абв"_s, u"Абг"_s, u"АБА"_s, u"Абб"_s}
                                             << QStringList{u"АБА"_s, u"Абб"_s, u"абв"_s, u"Абг"_s};
        // Ё sorts with Е, so the second letters decide: д, ж, л, л. By code point Ё comes before
        // А, which would put "Ёж" and "Ёлкино" ahead of "Дубна".
        QTest::newRow("Ё beside Е")
            << QStringList{u"Жуковка"_s, u"Ель"_s, u"Ёж"_s, u"Дубна"_s, u"Еда"_s, u"Ёлкино"_s}
            << QStringList{u"Дубна"_s, u"Еда"_s, u"Ёж"_s, u"Ёлкино"_s, u"Ель"_s, u"Жуковка"_s};
        // "Пункт 10" comes before "Пункт 9" because the digits 1 and 9 are compared as characters.
        // "Пункт" precedes both as their beginning.
        QTest::newRow("digits before letters, not as numbers")
            << QStringList{u"Пункт 9"_s, u"Пункт"_s, u"Пункт 10"_s, u"1-й Пункт"_s}
            << QStringList{u"1-й Пункт"_s, u"Пункт"_s, u"Пункт 10"_s, u"Пункт 9"_s};
        // "Москва" and "москва" are equal to the collator, so their bytes decide and the capital
        // comes first. The small one is given first to show that the order of arrival doesn't
        // matter.
        QTest::newRow("duplicates kept, case-only twins in a fixed order")
            << QStringList{u"москва"_s, u"Орёл"_s, u"Омск"_s, u"Москва"_s, u"Омск"_s}
            << QStringList{u"Москва"_s, u"москва"_s, u"Омск"_s, u"Омск"_s, u"Орёл"_s};
    }

    void sortsAsTheLocale() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, shown);
        list_->setNames(toNames(given));
        QCOMPARE(itemTexts(*list_), shown);
        for (int row = 0; row < list_->count(); ++row) {
            // The stored name and the shown text have to move together in the sort; comparing
            // texts alone would miss names left behind in another order.
            QCOMPARE(QString::fromStdString(list_->name(row)), shown.at(row));
        }
    }

    // A long list is sorted in runs on several threads: the whole comes out as one sort, ties
    // (case-only twins, duplicates) included, in a run that isn't full too.
    void longListSortsAsOne() {
        Names given;
        for (int i = 0; i < 20011; ++i) {
            const QString word = (i % 3 == 0   ? u"Ёлкино %1"_s
                                  : i % 3 == 1 ? u"елкино %1"_s
                                               : u"Berlin %1"_s);
            // The multiplication scatters the numbers: i = 1, 2, 3 gives 919, 838, 757. Word and
            // number together repeat after 3000 steps, so each name occurs six or seven times
            // among the 20011 and duplicates end up far apart in the input.
            given.push_back(word.arg(i * 7919 % 1000).toStdString());
        }
        const SortedNames sorted = SortedListBox::sortNames(given);
        QCOMPARE(sorted.size(), given.size());
        // A collator of the test's own, with the settings expected of the list, judges the result
        // independently of the keys the sort uses.
        QCollator collator{QLocale::system()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        Names back;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            back.emplace_back(sorted.bytes(i));
            QCOMPARE(sorted.text(i).toString(), QString::fromStdString(back.back()));
            if (i == 0) {
                continue;
            }
            // Comparing neighbours is enough, as the order is transitive. On a tie the bytes may
            // be equal too, since duplicates are kept, hence <= and not <.
            const int order = collator.compare(sorted.text(i - 1), sorted.text(i));
            QVERIFY2(order < 0 || (order == 0 && sorted.bytes(i - 1) <= sorted.bytes(i)),
                     qPrintable(sorted.text(i).toString()));
        }
        // With both sides sorted by bytes, equality means the same names in the same numbers. The
        // order check alone would pass if one name were lost and another doubled.
        std::sort(back.begin(), back.end());
        std::sort(given.begin(), given.end());
        QVERIFY(back == given);
    }

    // The sort writes its collation keys itself: the order is the one that QCollator's own keys
    // give, on names of every kind (accents, combining marks, ligatures, other scripts, surrogate
    // pairs, punctuation, bytes of no UTF-8, an empty name, one whose key outgrows the first
    // buffer), in runs merged across threads too.
    void sortsAsTheCollatorsKeys() {
        const std::vector<std::string> pieces = {
            "е", "Е",  "ё",  "Ё",         "е\xcc\x88", "é",    "e",    "E",           "ß", "ss",
            "ﬁ", "fi", "й",  "и\xcc\x86", "-",         " ",    "'",    ".",           "1", "10",
            "2", "Ω",  "中", "😀",         "ǅ",         "\xff", "\xd0", "\xef\xbb\xbf"};
        // The two long names agree for 300 letters, case aside. If a key were cut short within
        // them they would tie, and the bytes would put the "Z" name first; a whole key puts the
        // shorter "z" name first.
        Names given = {"", std::string(300, 'z'), std::string(300, 'Z') + "\xd0\x81"};
        std::uint32_t seed = 20240611;
        for (int i = 0; i < 9000; ++i) {
            std::string name;
            // Names are one to five pieces long, following i % 5. The short ones draw on few
            // combinations, so exact duplicates and ties occur often.
            for (int length = 1 + i % 5; length > 0; --length) {
                seed = seed * 1664525U + 1013904223U;  // a fixed sequence, the same on every run
                // The higher bits choose the piece, because the low bits of such a generator
                // repeat after very few steps. The unsigned arithmetic wraps around by definition.
                name += pieces[(seed >> 16) % pieces.size()];
            }
            given.push_back(name);
        }
        QCollator collator{QLocale::system()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<std::pair<QCollatorSortKey, std::string>> keyed;
        for (const std::string& name : given) {
            // Each key is made from the decoded text and kept beside the original bytes, because
            // different bytes can decode to the same text and then only the bytes tell the names
            // apart.
            keyed.emplace_back(collator.sortKey(QString::fromStdString(name)), name);
        }
        // The key decides first and the bytes break ties. Elements that are still equal are
        // identical names, so it doesn't matter that std::sort isn't stable.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            const int byKey = a.first.compare(b.first);
            return byKey != 0 ? byKey < 0 : a.second < b.second;
        });
        const SortedNames sorted = SortedListBox::sortNames(given);
        QCOMPARE(sorted.size(), keyed.size());
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            QCOMPARE(std::string(sorted.bytes(i)), keyed[i].second);
            QCOMPARE(sorted.text(i).toString(), QString::fromStdString(keyed[i].second));
        }
    }

    void namesKeepTheirBytes() {
        // Bytes that don't form UTF-8, in three ways: throughout the name, a last character cut
        // off after its first byte, and a stray byte in the middle. "Томск" is the ordinary name
        // among them.
        const Names given = {"\xff\xfe", "\xd0\x9e\xd0\xba\xd0", "Томск", "a\x80z"};
        list_->setNames(given);
        QCOMPARE(list_->count(), 4);
        Names back;
        for (int row = 0; row < list_->count(); ++row) {
            back.push_back(list_->name(row));
            QCOMPARE(list_->text(row), QString::fromStdString(back.back()));
        }
        // Both sides are sorted by bytes, because this test is about the content of the names and
        // not about where undecodable ones stand.
        std::sort(back.begin(), back.end());
        Names expected = given;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(back, expected);
        // Proves that decoding really lost something. A name rebuilt from its shown text couldn't
        // match the bytes given, so the comparison above shows that the list keeps the originals.
        QVERIFY(itemTexts(*list_).join(QString()).contains(QChar::ReplacementCharacter));
        // A row just before the first and one just past the last both give an empty name.
        QCOMPARE(list_->name(-1), std::string());
        QCOMPARE(list_->name(4), std::string());
    }

    void setNamesStartsFresh() {
        list_->setNames(numbered(100));
        // Selecting the last row scrolls the list down; the next line makes sure that there is a
        // position to lose. Otherwise the later check for 0 would prove nothing.
        list_->setItemIndex(99);
        QVERIFY(list_->verticalScrollBar()->value() > 0);
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        // With 50 names the old row 99 no longer exists, so a selection carried over would point
        // past the end.
        list_->setNames(numbered(50));
        QCOMPARE(list_->itemIndex(), -1);
        QVERIFY(!list_->currentIndex().isValid());
        QCOMPARE(list_->verticalScrollBar()->value(), 0);
        QCOMPARE(list_->name(0), std::string("Пункт 000"));
        list_->setNames({});
        QCOMPARE(list_->count(), 0);
        QCOMPARE(list_->itemIndex(), -1);
        // The spy has watched both calls of setNames. Dropping the selection is the program's
        // doing, so no signal is expected.
        QCOMPARE(spy.count(), 0);
    }

    void mouse_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("clickedRow");  // -1: below the last item
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("left on an item") << Qt::LeftButton << 2 << -1 << 2 << true;
        QTest::newRow("left on another item") << Qt::LeftButton << 0 << 3 << 0 << true;
        // A click on the item already selected still counts as the user's choice and emits once,
        // unlike a navigation key that can't move any further.
        QTest::newRow("left on the selected item") << Qt::LeftButton << 2 << 2 << 2 << true;
        // A click on the empty area leaves row 1 selected; it neither clears the selection nor
        // picks the nearest item.
        QTest::newRow("left below the items") << Qt::LeftButton << -1 << 1 << 1 << false;
        QTest::newRow("right on an item") << Qt::RightButton << 2 << 1 << 1 << false;
    }

    void mouse() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, clickedRow);
        QFETCH(int, startRow);
        QFETCH(int, expectedRow);
        QFETCH(bool, emitted);
        list_->setNames(numbered(5));
        list_->setItemIndex(startRow);
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        const QRect last = rowRect(*list_, 4);
        // Row -1 has no rectangle, so the point is measured from the last item. With rows of 20
        // pixels the fifth ends at 99 and the click goes to 139.
        const QPoint at = clickedRow >= 0
                              ? rowRect(*list_, clickedRow).center()
                              : QPoint(last.center().x(), last.bottom() + last.height() * 2);
        // A point outside the viewport wouldn't be a click on the list, and the rows that expect
        // no change would pass without testing anything.
        QVERIFY(list_->viewport()->rect().contains(at));
        QTest::mouseClick(list_->viewport(), button, Qt::NoModifier, at);
        QCOMPARE(list_->itemIndex(), expectedRow);
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        checkConsistent();
    }

    void doubleClickSelects() {
        list_->setNames(numbered(5));
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        const QPoint at = rowRect(*list_, 3).center();
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(list_->itemIndex(), 3);
        // A double click is a series of mouse events, and more than one of them may count as a
        // selection, so only the minimum is fixed.
        QVERIFY(spy.count() >= 1);
        checkConsistent();
    }

    void dragDoesNotMoveTheSelection() {
        list_->setNames(numbered(5));
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        const QPoint from = rowRect(*list_, 1).center();
        const QPoint to = rowRect(*list_, 3).center();
        QTest::mousePress(list_->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // The move is built by hand to state which button is held. Its own button is NoButton, as
        // a move presses nothing, while the set of held buttons contains the left one: that makes
        // it a drag and not a passing pointer.
        QMouseEvent move(QEvent::MouseMove, to, list_->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list_->viewport(), &move);
        QTest::mouseRelease(list_->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(list_->itemIndex(), 1);
        // The press on row 1 is the one selection; neither the move nor the release over row 3
        // adds another.
        QCOMPARE(spy.count(), 1);
        checkConsistent();
    }

    void navigationKeys_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("startRow");  // -1: nothing selected
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<bool>("emitted");
        // Ten whole rows in sight: a page is nine rows, so the last row shown stays in sight.
        QTest::newRow("fresh Home") << 100 << Qt::Key_Home << -1 << 0 << true;
        QTest::newRow("fresh End") << 100 << Qt::Key_End << -1 << 99 << true;
        // The first arrow key lands on row 0 in either direction: with nothing selected there is
        // no row to step from.
        QTest::newRow("fresh Down") << 100 << Qt::Key_Down << -1 << 0 << true;
        QTest::newRow("fresh Up") << 100 << Qt::Key_Up << -1 << 0 << true;
        // Counted as if from row 0, so a page of nine rows leads to row 9.
        QTest::newRow("fresh Page Down") << 100 << Qt::Key_PageDown << -1 << 9 << true;
        QTest::newRow("fresh Page Up") << 100 << Qt::Key_PageUp << -1 << 0 << true;
        QTest::newRow("fresh Right") << 100 << Qt::Key_Right << -1 << 0 << true;
        QTest::newRow("Down") << 100 << Qt::Key_Down << 5 << 6 << true;
        QTest::newRow("Up") << 100 << Qt::Key_Up << 5 << 4 << true;
        // Left and Right do the same as Up and Down, as the list has one column.
        QTest::newRow("Left") << 100 << Qt::Key_Left << 5 << 4 << true;
        QTest::newRow("Right") << 100 << Qt::Key_Right << 5 << 6 << true;
        QTest::newRow("Home") << 100 << Qt::Key_Home << 50 << 0 << true;
        QTest::newRow("End") << 100 << Qt::Key_End << 50 << 99 << true;
        QTest::newRow("Page Down") << 100 << Qt::Key_PageDown << 5 << 14 << true;
        // 95 + 9 would be 104, so the move stops at the last row, 99. It still emits, because the
        // row changed.
        QTest::newRow("Page Down near the end") << 100 << Qt::Key_PageDown << 95 << 99 << true;
        QTest::newRow("Page Up") << 100 << Qt::Key_PageUp << 50 << 41 << true;
        // 5 - 9 would be -4, so the move stops at row 0.
        QTest::newRow("Page Up near the top") << 100 << Qt::Key_PageUp << 5 << 0 << true;
        // From here on the key can't change the row, and then nothing is emitted.
        QTest::newRow("Up at the first") << 100 << Qt::Key_Up << 0 << 0 << false;
        QTest::newRow("Home at the first") << 100 << Qt::Key_Home << 0 << 0 << false;
        QTest::newRow("Page Up at the first") << 100 << Qt::Key_PageUp << 0 << 0 << false;
        QTest::newRow("Down at the last") << 100 << Qt::Key_Down << 99 << 99 << false;
        QTest::newRow("End at the last") << 100 << Qt::Key_End << 99 << 99 << false;
        QTest::newRow("Page Down at the last") << 100 << Qt::Key_PageDown << 99 << 99 << false;
        QTest::newRow("one item, Down") << 1 << Qt::Key_Down << 0 << 0 << false;
        QTest::newRow("empty, Home") << 0 << Qt::Key_Home << -1 << -1 << false;
        QTest::newRow("empty, End") << 0 << Qt::Key_End << -1 << -1 << false;
        QTest::newRow("empty, Page Down") << 0 << Qt::Key_PageDown << -1 << -1 << false;
    }

    void navigationKeys() {
        QFETCH(int, items);
        QFETCH(Qt::Key, key);
        QFETCH(int, startRow);
        QFETCH(int, expectedRow);
        QFETCH(bool, emitted);
        // The viewport is sized with 100 names first because showRows measures row 0, and some
        // data rows use an empty list. The names under test follow afterwards.
        list_->setNames(numbered(100));
        showRows(10);
        // A failed check inside showRows ends only that helper. Without this test the page keys
        // would run with a viewport of the wrong height.
        if (QTest::currentTestFailed()) {
            return;
        }
        list_->setNames(numbered(items));
        list_->setItemIndex(startRow);
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        QTest::keyClick(list_.get(), key);
        QCOMPARE(list_->itemIndex(), expectedRow);
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        checkConsistent();
    }

    // Qt would make the first row current when the list gets the focus; a screen reader would then
    // name an item that isn't selected.
    void focusMakesNothingCurrent() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        // A second list in a window of its own, with a field before it, so that the focus can
        // arrive by Tab. The window owns its children and deletes them when the test returns.
        auto* list = new SortedListBox(&window);
        layout->addWidget(edit);
        layout->addWidget(list);
        list->setNames(numbered(5));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy spy(list, &SortedListBox::userSelected);
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(!list->currentIndex().isValid());
        QCOMPARE(list->itemIndex(), -1);
        // The focus hasn't made the list unusable: the first key selects, and the current item
        // follows the selection.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->itemIndex(), 4);
        QCOMPARE(list->currentIndex().row(), 4);
        QCOMPARE(spy.count(), 1);
    }

    void typeAhead_data() {
        QTest::addColumn<QString>("typed");  // "|" is a pause of 600 ms
        QTest::addColumn<QString>("start");  // empty: nothing selected
        QTest::addColumn<QString>("expected");
        // The number counts characters that found a match, whether or not the selection moved.
        QTest::addColumn<int>("emitted");
        QTest::newRow("first match from the top") << u"с"_s << QString() << u"Самара"_s << 1;
        QTest::newRow("from the top, not from the selected item")
            << u"с"_s << u"Саратов"_s << u"Самара"_s << 1;
        // "с" and "са" find "Самара", "сан" and "санк" find "Санкт-Петербург": four hits, four
        // signals.
        QTest::newRow("quick letters extend the text")
            << u"санк"_s << QString() << u"Санкт-Петербург"_s << 4;
        QTest::newRow("letter case ignored") << u"мУР"_s << QString() << u"Мурманск"_s << 3;
        QTest::newRow("space is a character") << u"ясная "_s << QString() << u"Ясная Поляна"_s << 6;
        QTest::newRow("the selected item again") << u"сам"_s << u"Самара"_s << u"Самара"_s << 3;
        QTest::newRow("no match changes nothing") << u"щ"_s << u"Москва"_s << u"Москва"_s << 0;
        QTest::newRow("no match, nothing selected") << u"щ"_s << QString() << QString() << 0;
        // Only "м" finds something. The unmatched "ы" stays in the search text, so the next search
        // is for "мыу"; if it were dropped, "му" would select "Мурманск".
        QTest::newRow("a letter that matches nothing stays typed")
            << u"мыу"_s << QString() << u"Москва"_s << 1;
        QTest::newRow("a repeated letter doesn't cycle")
            << u"сс"_s << QString() << u"Самара"_s << 1;
        QTest::newRow("a pause starts a new search") << u"м|с"_s << QString() << u"Самара"_s << 2;
        QTest::newRow("a pause, then the same letter") << u"с|с"_s << QString() << u"Самара"_s << 2;
        // The pause must clear the text after a miss as well: "мыс" would find nothing, while a
        // fresh "с" finds "Самара".
        QTest::newRow("a pause after a miss") << u"мы|с"_s << QString() << u"Самара"_s << 2;
    }

    void typeAhead() {
        QFETCH(QString, typed);
        QFETCH(QString, start);
        QFETCH(QString, expected);
        QFETCH(int, emitted);
        list_->setNames(toNames(kCities));
        list_->setItemIndex(rowOf(start));
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        // A text without "|" gives a single burst, so those rows never wait.
        const QStringList bursts = typed.split(u'|');
        for (qsizetype i = 0; i < bursts.size(); ++i) {
            if (i > 0) {
                waitOutTypeAhead();
            }
            type(list_.get(), bursts.at(i));
        }
        QCOMPARE(list_->itemIndex(), rowOf(expected));
        QCOMPARE(spy.count(), emitted);
        checkConsistent();
    }

    void shortcutsAreNotTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Ctrl+letter") << u"м"_s << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Alt+letter") << u"м"_s << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Meta+letter") << u"м"_s << Qt::KeyboardModifiers(Qt::MetaModifier);
        QTest::newRow("Ctrl+Space") << u" "_s << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void shortcutsAreNotTyped() {
        QFETCH(QString, typed);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        list_->setNames(toNames(kCities));
        // Starts on an item that "м" doesn't match: if the letter were typed in spite of its
        // modifier, the selection would jump to "Москва" and show it.
        list_->setItemIndex(rowOf(u"Сочи"_s));
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        type(list_.get(), typed, modifiers);
        QCOMPARE(list_->itemIndex(), rowOf(u"Сочи"_s));
        QCOMPARE(spy.count(), 0);
        checkConsistent();
    }

    void setItemIndex_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expected");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last, far down") << 99 << 99;
        QTest::newRow("the selected row") << 2 << 2;
        // Clearing is a valid request, and the rows below expect every index outside 0 to 99 to do
        // the same; nothing is clamped to the nearest row.
        QTest::newRow("none") << -1 << -1;
        QTest::newRow("just past the end") << 100 << -1;
        QTest::newRow("far past the end") << 100000 << -1;
        QTest::newRow("below -1") << -7 << -1;
    }

    void setItemIndex() {
        QFETCH(int, row);
        QFETCH(int, expected);
        list_->setNames(numbered(100));
        // A row is selected first, so that the cases expecting -1 show a selection being cleared.
        // Starting from none they would pass even if the call did nothing.
        list_->setItemIndex(2);
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        list_->setItemIndex(row);
        QCOMPARE(list_->itemIndex(), expected);
        QCOMPARE(spy.count(), 0);
        checkConsistent();
    }

    void selectString_data() {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of several") << false << u"Са"_s << u"Сочи"_s << true << u"Самара"_s;
        QTest::newRow("letter case ignored")
            << false << u"сАНКТ"_s << QString() << true << u"Санкт-Петербург"_s;
        QTest::newRow("whole name with a space")
            << false << u"ясная п"_s << QString() << true << u"Ясная Поляна"_s;
        QTest::newRow("the selected item") << false << u"Сочи"_s << u"Сочи"_s << true << u"Сочи"_s;
        QTest::newRow("no match") << false << u"Щёлково"_s << u"Сочи"_s << false << u"Сочи"_s;
        // "Самарканд" shares five letters with "Самара", but the whole prefix has to match; a near
        // miss selects nothing.
        QTest::newRow("no match, nothing selected")
            << false << u"Самарканд"_s << QString() << false << QString();
        // Every name starts with the empty text, so the first in sorted order is found.
        QTest::newRow("empty prefix: the first item")
            << false << QString() << u"Сочи"_s << true << u"Москва"_s;
        QTest::newRow("empty list") << true << u"М"_s << QString() << false << QString();
        // An empty prefix still needs an item to match, so an empty list gives false.
        QTest::newRow("empty list, empty prefix")
            << true << QString() << QString() << false << QString();
    }

    void selectString() {
        QFETCH(bool, empty);
        QFETCH(QString, prefix);
        QFETCH(QString, start);
        QFETCH(bool, found);
        QFETCH(QString, expected);
        list_->setNames(empty ? Names{} : toNames(kCities));
        list_->setItemIndex(rowOf(start));
        QSignalSpy spy(list_.get(), &SortedListBox::userSelected);
        QCOMPARE(list_->selectString(prefix), found);
        QCOMPARE(list_->itemIndex(), rowOf(expected));
        QCOMPARE(spy.count(), 0);
        checkConsistent();
    }

    // A playlist named ".m3u" is a locality with an empty name: a search with an empty field finds
    // it, also when every name of the list is empty.
    void emptyNamesAreFound_data() {
        QTest::addColumn<int>("names");
        QTest::newRow("one") << 1;
        QTest::newRow("two, sorted") << 2;
    }

    void emptyNamesAreFound() {
        QFETCH(int, names);
        // The parentheses matter: they make a vector of that many empty strings.
        list_->setNames(Names(static_cast<std::size_t>(names)));
        QCOMPARE(list_->count(), names);
        QVERIFY(list_->selectString(u""_s));
        QCOMPARE(list_->itemIndex(), 0);
        // A null QString has to behave like the empty one above.
        QVERIFY(list_->selectString(QString()));
        QVERIFY(!list_->selectString(u"М"_s));
    }

    // Every row is as wide as the widest name, so no name is cut off or elided, and scrolling to
    // the right brings the end of the longest into sight.
    void longNamesShowWhole_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("wide");  // the names to check
        // Fills up to exactly 120 characters: "Абакан " has 7, so 113 are added. The start decides
        // where the name sorts, the fill only its width.
        const auto padded = [](const QString& start, QChar fill) {
            return start + QString(120 - start.size(), fill);
        };
        const QString first = padded(u"Абакан "_s, u'о');
        const QString middle = padded(u"Мирный "_s, u'ж');
        const QString last = padded(u"Ясная Поляна "_s, u'ю');
        QTest::newRow("120 characters, sorted first")
            << (kCities + QStringList{first}) << QStringList{first};
        QTest::newRow("120 characters, sorted in the middle")
            << (kCities + QStringList{middle}) << QStringList{middle};
        QTest::newRow("120 characters, sorted last")
            << (kCities + QStringList{last}) << QStringList{last};
        // Fewer characters may still be the wider name.
        const QString narrow = u"Ильинский "_s + QString(110, u'ї');
        const QString broad = u"Шумиха "_s + QString(60, u'Щ');
        QTest::newRow("fewer but wider characters")
            << (kCities + QStringList{narrow, broad}) << QStringList{narrow, broad};
    }

    void longNamesShowWhole() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, wide);
        list_->setNames(toNames(names));
        const QFontMetrics metrics(list_->font());
        for (const QString& name : wide) {
            const int row = rowOf(name);
            QVERIFY(row >= 0);
            const int textWidth = metrics.horizontalAdvance(name);
            // Strictly wider than the text, as the row needs some room around it too.
            QVERIFY2(rowRect(*list_, row).width() > textWidth,
                     qPrintable(u"row %1 narrower than its text"_s.arg(row)));
            list_->horizontalScrollBar()->setValue(list_->horizontalScrollBar()->maximum());
            // Row rectangles are in viewport coordinates and shift with the scroll bar, so at its
            // maximum the right edge of the row has to be within the viewport.
            QVERIFY(rowRect(*list_, row).right() <= list_->viewport()->width());
            list_->horizontalScrollBar()->setValue(0);
        }
        // The rows are still as high as a row of one line.
        QCOMPARE(rowRect(*list_, 0).height(), list_->sizeHintForRow(0));
    }

    void selectStringScrollsToTheItem() {
        list_->setNames(numbered(300));
        // Of the names 000 to 299 the prefix fits 250 to 259, and the first of them is wanted. Row
        // 250 is far below the starting view, so the visibility check passes only if the list has
        // scrolled.
        QVERIFY(list_->selectString(u"пункт 25"_s));
        QCOMPARE(list_->itemIndex(), 250);
        checkConsistent();
    }
};

QTEST_MAIN(TestSortedListBox)
#include "test_sorted_list_box.moc"
