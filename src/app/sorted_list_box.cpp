// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sorted_list_box.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QCollator>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <algorithm>
#include <functional>
#include <future>
#include <numeric>
#include <system_error>
#include <thread>

#include "app/list_box_accessible.h"

namespace {

// Modifiers that make a key a shortcut rather than typing or moving in the list.
constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isPrintable(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

constexpr int kNotNavigation = -2;

// Names enough to be worth a thread of their own for their collation keys.
constexpr std::size_t kNamesPerKeyThread = 4096;
// More threads than this wait for each other on the memory allocator.
constexpr unsigned kMostKeyThreads = 4;

// The collation keys of texts from first to last (not included), by the user's locale, case
// ignored.
std::vector<QCollatorSortKey> sortKeys(const QStringList& texts, std::size_t first,
                                       std::size_t last) {
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        keys.push_back(collator.sortKey(texts[static_cast<qsizetype>(i)]));
    }
    return keys;
}

// How many of the names that look widest are measured exactly.
constexpr int kMeasuredExactly = 16;

// The width of the widest text, without laying out each one: the sum of the characters' own
// advances is close to the shaped width (kerning only narrows it a little), so only the names that
// come out widest that way are measured exactly.
int widestTextWidth(const QStringList& texts, const QFontMetrics& metrics) {
    std::vector<int> advances(std::size_t{0x10000}, -1);  // by UTF-16 unit, -1 until measured
    std::vector<std::pair<int, qsizetype>> estimates;
    estimates.reserve(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        int width = 0;
        for (const QChar c : texts[i]) {
            if (c.isSurrogate()) {
                width = metrics.horizontalAdvance(texts[i]);  // rare: measure it whole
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
        widest = std::max(widest, metrics.horizontalAdvance(texts[estimates[i].second]));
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
        if (names.texts.isEmpty()) {
            return;
        }
        beginInsertRows({}, 0, static_cast<int>(names.texts.size()) - 1);
        names_ = std::move(names);
        endInsertRows();
    }

    const SortedNames& names() const { return names_; }
    int count() const { return static_cast<int>(names_.texts.size()); }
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
            return names_.texts[index.row()];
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

SortedNames SortedListBox::sortNames(const std::vector<std::string>& names) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) {
        texts.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }

    // One key per name instead of a collation per comparison; names equal to the collator keep
    // a fixed order by their bytes. The keys cost most of the sort: a long list has them made on
    // a few threads, each with a collator of its own, a run of names each.
    const std::size_t runs = std::clamp<std::size_t>(
        names.size() / kNamesPerKeyThread, 1,
        std::clamp(std::thread::hardware_concurrency(), 1U, kMostKeyThreads));
    const std::size_t perRun = (names.size() + runs - 1) / runs;
    const auto runEnd = [&](std::size_t run) { return std::min(names.size(), (run + 1) * perRun); };
    std::vector<std::future<std::vector<QCollatorSortKey>>> others(runs - 1);
    for (std::size_t run = 1; run < runs; ++run) {
        try {
            others[run - 1] = std::async(std::launch::async, sortKeys, std::cref(texts),
                                         run * perRun, runEnd(run));
        } catch (const std::system_error&) {
            // No thread: this one makes that run too.
        }
    }
    std::vector<std::vector<QCollatorSortKey>> keyRuns;
    keyRuns.push_back(sortKeys(texts, 0, runEnd(0)));
    for (std::size_t run = 1; run < runs; ++run) {
        std::future<std::vector<QCollatorSortKey>>& other = others[run - 1];
        keyRuns.push_back(other.valid() ? other.get() : sortKeys(texts, run * perRun, runEnd(run)));
    }
    const auto key = [&](std::size_t i) -> const QCollatorSortKey& {
        return keyRuns[i / perRun][i % perRun];
    };
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byKey = key(a).compare(key(b));
        return byKey != 0 ? byKey < 0 : names[a] < names[b];
    });

    SortedNames sorted;
    sorted.texts.reserve(texts.size());
    sorted.bytes.reserve(names.size());
    for (std::size_t i : order) {
        sorted.texts.append(texts[static_cast<qsizetype>(i)]);
        sorted.bytes.push_back(names[i]);
    }
    return sorted;
}

void SortedListBox::setNames(const std::vector<std::string>& names) {
    setSorted(sortNames(names));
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
    names_->setLastRowSize(QSize(
        widestTextWidth(names_->names().texts, metrics) + std::max(margins, 0), own.height()));
}

std::string SortedListBox::name(int row) const {
    const std::vector<std::string>& bytes = names_->names().bytes;
    return row >= 0 && static_cast<std::size_t>(row) < bytes.size()
               ? bytes[static_cast<std::size_t>(row)]
               : std::string();
}

QString SortedListBox::text(int row) const {
    return names_->names().texts.value(row);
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
    const QStringList& texts = names_->names().texts;
    for (qsizetype row = 0; row < texts.size(); ++row) {
        if (texts[row].startsWith(prefix, Qt::CaseInsensitive)) {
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
