// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/sorted_list_box.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <functional>

#include "widgets/list_box_accessible.h"

namespace {

// Modifiers that make a key a shortcut rather than typing or moving in the list.
constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isPrintable(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

constexpr int kNotNavigation = -2;

// How many of the names that look widest are measured exactly.
constexpr int kMeasuredExactly = 16;

// The width of the widest text, without laying out each one: the sum of the characters' own
// advances is close to the shaped width (kerning only narrows it a little), so only the names that
// come out widest that way are measured exactly.
int widestTextWidth(const SortedNames& names, const QFontMetrics& metrics) {
    std::vector<int> advances(std::size_t{0x10000}, -1);  // by UTF-16 unit, -1 until measured
    std::vector<std::pair<int, std::size_t>> estimates;
    estimates.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QStringView text = names.text(i);
        int width = 0;
        for (const QChar c : text) {
            if (c.isSurrogate()) {
                width = metrics.horizontalAdvance(text.toString());  // rare: measure it whole
                break;
            }
            int& advance = advances[c.unicode()];
            if (advance < 0) {
                advance = metrics.horizontalAdvance(c);
            }
            width += advance;
        }
        estimates.emplace_back(width, i);
    }
    const auto measured = std::min<std::size_t>(estimates.size(), kMeasuredExactly);
    std::partial_sort(estimates.begin(), estimates.begin() + static_cast<std::ptrdiff_t>(measured),
                      estimates.end(), std::greater<>());
    int widest = measured > 0 ? estimates.front().first : 0;
    for (std::size_t i = 0; i < measured; ++i) {
        widest =
            std::max(widest, metrics.horizontalAdvance(names.text(estimates[i].second).toString()));
    }
    return widest;
}

// The row that a navigation key moves the selection to, -1 for none. With nothing selected
// (current -1) Up, Down and Page Up land on the first row and Page Down a page below it. Left
// and Right move as Up and Down do in a single-column list.
int navigationTarget(int key, int current, int count, int pageStep) {
    const int last = count - 1;
    switch (key) {
        case Qt::Key_Home:
            return std::min(0, last);
        case Qt::Key_End:
            return last;
        case Qt::Key_Up:
        case Qt::Key_Left:
            return std::min(std::max(current - 1, 0), last);
        case Qt::Key_Down:
        case Qt::Key_Right:
            return std::min(current + 1, last);
        case Qt::Key_PageUp:
            return std::min(std::max(current - pageStep, 0), last);
        case Qt::Key_PageDown:
            return std::min(std::max(current, 0) + pageStep, last);
        default:
            return kNotNavigation;
    }
}

}  // namespace

// The rows of a SortedListBox: the sorted names, shown as their decoded texts.
class SortedNamesModel final : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // Empties the list, then inserts the names, as a list widget's clear() and addItems() do, so
    // that views and screen readers hear of the change the same way.
    void setNames(SortedNames names) {
        beginResetModel();
        names_ = {};
        lastRowSize_ = {};
        endResetModel();
        if (names.empty()) {
            return;
        }
        beginInsertRows({}, 0, static_cast<int>(names.size()) - 1);
        names_ = std::move(names);
        endInsertRows();
    }

    const SortedNames& names() const { return names_; }
    int count() const { return static_cast<int>(names_.size()); }
    // The size of the last row, which a list of uniform rows gives to all of them. Set before the
    // list lays its rows out, so it tells nobody.
    void setLastRowSize(QSize size) { lastRowSize_ = size; }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : count();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= count()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return names_.text(static_cast<std::size_t>(index.row())).toString();
        }
        if (role == Qt::SizeHintRole && index.row() == count() - 1 && lastRowSize_.isValid()) {
            return lastRowSize_;
        }
        return {};
    }

  private:
    SortedNames names_;
    QSize lastRowSize_;
};

SortedListBox::SortedListBox(QWidget* parent)
    : QListView(parent), names_(new SortedNamesModel(this)) {
    installListBoxAccessibility();
    setModel(names_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Laying out every row by its own text costs more than the rest of filling a list of
    // thousands; every row has the height of one line, and setNames() gives them all the width of
    // the widest name.
    setUniformItemSizes(true);
}

SortedNames SortedListBox::sortNames(std::vector<std::string> names) {
    return sortedByLocale(std::move(names));
}

void SortedListBox::setNames(std::vector<std::string> names) {
    setSorted(sortNames(std::move(names)));
}

void SortedListBox::setSorted(SortedNames names) {
    names_->setNames(std::move(names));
    fitRowsToWidestName();
    scrollToTop();
}

void SortedListBox::fitRowsToWidestName() {
    const int rows = count();
    if (rows == 0) {
        return;
    }
    // A uniform list takes the size of its last row for all: that row gets the widest name's
    // width, with the margins that the row's own text gets.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QFontMetrics metrics(option.font);
    const QSize own = itemDelegate()->sizeHint(option, names_->index(rows - 1));
    const int margins = own.width() - metrics.horizontalAdvance(text(rows - 1));
    names_->setLastRowSize(
        QSize(widestTextWidth(names_->names(), metrics) + std::max(margins, 0), own.height()));
}

std::string SortedListBox::name(int row) const {
    const SortedNames& names = names_->names();
    return row >= 0 && static_cast<std::size_t>(row) < names.size()
               ? std::string(names.bytes(static_cast<std::size_t>(row)))
               : std::string();
}

const SortedNames& SortedListBox::names() const {
    return names_->names();
}

QString SortedListBox::text(int row) const {
    const SortedNames& names = names_->names();
    return row >= 0 && static_cast<std::size_t>(row) < names.size()
               ? names.text(static_cast<std::size_t>(row)).toString()
               : QString();
}

int SortedListBox::count() const {
    return names_->count();
}

int SortedListBox::itemIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void SortedListBox::setItemIndex(int row) {
    if (row == itemIndex()) {
        return;
    }
    selectRow(row);
}

bool SortedListBox::selectString(const QString& prefix) {
    const int row = firstRowStartingWith(prefix);
    if (row < 0) {
        return false;
    }
    selectRow(row);
    return true;
}

// Qt 6.4's list view reports its new current item as focused also while the focus is elsewhere
// (a search from the search field): a screen reader would move there and read the list out. Only
// the list that has the focus says so.
void SortedListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus()) {
        QListView::currentChanged(current, previous);
    } else {
        // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's part is the report
        QAbstractItemView::currentChanged(current, previous);
    }
}

void SortedListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Qt tells a screen reader about the list's focus once this returns, and never names the
    // current item, so the reader would not say what Enter acts on: name it after Qt has spoken.
    QMetaObject::invokeMethod(this, &SortedListBox::announceCurrentItem, Qt::QueuedConnection);
}

void SortedListBox::announceCurrentItem() {
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid()) {
        return;
    }
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

void SortedListBox::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int target = navigationTarget(event->key(), itemIndex(), count(), pageStep());
    if (target != kNotNavigation) {
        if (modifiers & Qt::AltModifier) {
            event->ignore();  // Alt combinations belong to the window
            return;
        }
        event->accept();
        if (target >= 0 && target != itemIndex()) {
            selectRow(target);
            Q_EMIT userSelected();
        }
        return;
    }
    if (!(modifiers & kShortcutModifiers) && isPrintable(event->text())) {
        event->accept();
        keyboardSearch(event->text());
        return;
    }
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        // Qt would toggle the current item's selection without telling anyone.
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

void SortedListBox::mousePressEvent(QMouseEvent* event) {
    // Qt's own press handling would also start drag selection; a press on an item is the whole
    // gesture here.
    event->accept();
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !at.isValid()) {
        return;
    }
    selectRow(at.row());
    Q_EMIT userSelected();
}

void SortedListBox::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        event->accept();  // no drag selection: only a press selects
        return;
    }
    QListView::mouseMoveEvent(event);
}

void SortedListBox::keyboardSearch(const QString& search) {
    if (!sinceLastKey_.isValid() || sinceLastKey_.elapsed() >= kTypeAheadPauseMs) {
        typed_.clear();
    }
    sinceLastKey_.start();
    // A character that matches nothing stays typed, so later ones don't match a different name.
    typed_ += search;
    const int row = firstRowStartingWith(typed_);
    if (row < 0) {
        return;
    }
    selectRow(row);
    Q_EMIT userSelected();
}

QModelIndex SortedListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Without a current item Qt moves to the first row, on focus as on any key; here nothing is
    // current until something is selected, so that a screen reader never names an item that
    // isn't.
    if (!currentIndex().isValid()) {
        return {};
    }
    return QListView::moveCursor(action, modifiers);
}

int SortedListBox::pageStep() const {
    // One row fewer than fit, so the row left behind stays in sight: from the top, Page Down
    // lands on the last row shown.
    const int rowHeight = count() > 0 ? std::max(sizeHintForRow(0), 1) : 1;
    const int rowsShown = viewport()->height() / rowHeight;
    return std::max(rowsShown - 1, 1);
}

int SortedListBox::firstRowStartingWith(const QString& prefix) const {
    const SortedNames& names = names_->names();
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (names.text(row).startsWith(prefix, Qt::CaseInsensitive)) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void SortedListBox::selectRow(int row) {
    if (row < 0 || row >= count()) {
        selectionModel()->clear();
        return;
    }
    // Current and selected move together, so the item that a screen reader announces on the
    // current-item change is the selected one.
    const QModelIndex index = names_->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}
