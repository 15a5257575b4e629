// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/list_box_accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include "widgets/sorted_list_box.h"

namespace {

// One row of the list. It holds no widget of its own, so Qt's cache knows it by its id only.
class ItemAccessible final : public QAccessibleInterface {
  public:
    // A persistent index follows its row as others are inserted or removed, and turns invalid when
    // the row itself goes or the model is reset; isValid() rests on that.
    ItemAccessible(SortedListBox* list, int row)
        : list_(list), index_(list->model()->index(row, 0)) {}

    const SortedListBox* list() const { return list_; }
    int row() const { return index_.row(); }

    bool isValid() const override { return list_ != nullptr && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) {
            return {};
        }
        return index_.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid() || !list_->isVisible()) {
            return {};
        }
        // visualRect() is in the viewport's coordinates, so the viewport has to map them; the
        // list's own would be off by its frame.
        const QRect shown = list_->visualRect(index_);
        return QRect(list_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = list_->selectionModel()->isSelected(index_);
        // Only the item that keys act on now: the current item of the list with the focus.
        state.focused = list_->hasFocus() && list_->currentIndex() == index_;
        // A row scrolled out of view has its rectangle outside the viewport's; one that shows in
        // part still counts as on screen.
        if (!list_->isVisible() ||
            !list_->viewport()->rect().intersects(list_->visualRect(index_))) {
            state.offscreen = true;
        }
        return state;
    }

  private:
    // Becomes null when the list is destroyed, which a client still holding this item sees through
    // isValid().
    QPointer<SortedListBox> list_;
    QPersistentModelIndex index_;
};

// The list, with one child per row. The table interface is what Qt 6.4's AT-SPI bridge offers for
// the selection (selected rows); it also tells when the rows change.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit ListAccessible(SortedListBox* list) : QAccessibleWidget(list, QAccessible::List) {}
    // The items have no object whose end would remove them from Qt's cache, so the list takes them
    // out.
    ~ListAccessible() override { forgetItems(); }
    Q_DISABLE_COPY_MOVE(ListAccessible)

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return list()->count(); }

    // Said after the list's name when it gets the focus: Enter would play nothing.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && list()->itemIndex() < 0) {
            return QStringLiteral("ничего не выбрано");
        }
        return QAccessibleWidget::text(t);
    }

    // Gives the same item for a row as long as it fits, so that a client keeps meeting one object
    // per row. It must still exist, be valid and stand at this row: one made for row 2 that has
    // moved to row 3 is deleted, and a new one is registered for row 2.
    QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= list()->count()) {
            return nullptr;
        }
        const auto known = items_.constFind(row);
        if (known != items_.constEnd()) {
            auto* item = static_cast<ItemAccessible*>(QAccessible::accessibleInterface(*known));
            if (item != nullptr && item->isValid() && item->row() == row) {
                return item;
            }
            QAccessible::deleteAccessibleInterface(*known);
        }
        // Registering hands the item over to Qt's cache, which deletes it in
        // deleteAccessibleInterface(); just the id is kept here.
        const QAccessible::Id id =
            QAccessible::registerAccessibleInterface(new ItemAccessible(list(), row));
        items_.insert(row, id);
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Gives null for a null pointer and for an interface of another class. The list is
        // compared as well, since an item of another list could have a row number that fits this
        // one.
        const auto* item = dynamic_cast<const ItemAccessible*>(child);
        return item != nullptr && item->isValid() && item->list() == list() ? item->row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint inViewport = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(inViewport);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    // Goes by the same rule as the focused state of an item: the current row, and none while the
    // list is without the focus.
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

    // The table interface: one column, one cell per row.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? child(row) : nullptr;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) {
            cells.append(child(row));
        }
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    // The chosen row is what itemIndex() gives, negative for none, so there is at most one;
    // selectedRows() and isRowSelected() go by the same number.
    int selectedRowCount() const override { return list()->itemIndex() < 0 ? 0 : 1; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return list()->count(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        const int row = list()->itemIndex();
        return row < 0 ? QList<int>() : QList<int>{row};
    }
    bool isColumnSelected(int) const override { return false; }
    // Without row >= 0, row -1 would count as selected whenever itemIndex() gives -1.
    bool isRowSelected(int row) const override { return row >= 0 && row == list()->itemIndex(); }
    // A selection made from outside would run none of the program's handling of a choice.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    // child() makes new items when they are next asked for; ids handed out before no longer lead
    // to one.
    void modelChange(QAccessibleTableModelChangeEvent*) override {
        // Rows only change all at once here (the list is filled anew), so every item goes.
        forgetItems();
    }

  private:
    SortedListBox* list() const { return static_cast<SortedListBox*>(widget()); }

    void forgetItems() {
        // as_const keeps the loop from detaching the hash. clear() has to follow, or child() would
        // look up ids already deleted.
        for (QAccessible::Id id : std::as_const(items_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        items_.clear();
    }

    // Keyed by row. It holds ids rather than pointers, since the id of a deleted item gives null
    // in child() where a pointer would dangle; mutable, as child() is const and fills it on
    // demand.
    mutable QHash<int, QAccessible::Id> items_;
};

// Qt calls this with the name of an object's class, then with those of its base classes; nullptr
// leaves the object to other factories. An interface returned belongs to Qt.
QAccessibleInterface* listBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(SortedListBox::staticMetaObject.className())) {
        if (auto* list = qobject_cast<SortedListBox*>(object)) {
            return new ListAccessible(list);
        }
    }
    return nullptr;
}

}  // namespace

void installListBoxAccessibility() {
    // A static local's initializer runs once, so later calls register nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(&listBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Tells a screen reader that the focus is on the current row, by a Focus event for the list with
// the row as child number. For a SortedListBox Qt gets the item from ListAccessible::child(),
// which counts children by row. Nothing is sent when accessibility is not active, the list lacks
// the focus or no row is current.
void announceCurrentItem(QAbstractItemView* list) {
    const QModelIndex current = list->currentIndex();
    if (!QAccessible::isActive() || !list->hasFocus() || !current.isValid()) {
        return;
    }
    QAccessibleEvent event(list, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}
