// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <string>
#include <vector>

#include "widgets/sorted_names.h"

class SortedNamesModel;

// A sorted single-selection list, as both lists of the main window are: items sorted by the
// user's locale without regard to letter case, type-ahead from the top, and a signal for the
// selections that the user makes (mouse, navigation keys, type-ahead) and for no others. Its rows
// are a model over the sorted names: a country of 20,000 localities makes no 20,000 items.
class SortedListBox final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SortedListBox)

  public:
    // A pause this long between two keys starts a new type-ahead search.
    static constexpr int kTypeAheadPauseMs = 500;

    explicit SortedListBox(QWidget* parent = nullptr);

    // Replaces the items with these names (file-system bytes, shown decoded), sorted; nothing
    // selected afterwards.
    void setNames(std::vector<std::string> names);
    // The sort of setNames(), on its own (sortedByLocale()): it needs no window, so any thread
    // may run it.
    static SortedNames sortNames(std::vector<std::string> names);
    // Replaces the items with names that sortNames() gave; nothing selected afterwards.
    void setSorted(SortedNames names);
    // The bytes of the item at row, as given to setNames().
    std::string name(int row) const;
    // Every item, in the list's order.
    const SortedNames& names() const;
    // The text that the item at row shows; empty outside the list.
    QString text(int row) const;
    int count() const;

    // -1 when nothing is selected.
    int itemIndex() const;
    // Selects row and scrolls to it; a row outside the list selects nothing. Emits nothing.
    void setItemIndex(int row);

    // Selects the first item from the top whose text begins with prefix, case ignored, and scrolls
    // to it; false and no change when none does. Emits nothing.
    bool selectString(const QString& prefix);

  Q_SIGNALS:
    // The user selected an item, also when it was selected already.
    void userSelected();

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    // Tells a screen reader that the current item has the focus, while the list has it.
    void announceCurrentItem();
    // Rows that a page key moves by.
    int pageStep() const;
    int firstRowStartingWith(const QString& prefix) const;
    // Gives every row the width of the widest name.
    void fitRowsToWidestName();
    // Selects row and makes it current, or clears both for a row outside the list.
    void selectRow(int row);

    SortedNamesModel* names_;
    QString typed_;
    QElapsedTimer sinceLastKey_;
};
