// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/line_edit_accessible.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QTextLayout>
#include <QValidator>
#include <algorithm>

#include "widgets/text_pieces.h"

namespace {

// Serves a screen reader as a QLineEdit's accessible object, text interface and editable text
// interface in one. The factory makes one when Qt asks for a line edit's interface, and
// interface_cast() hands out the part wanted. It keeps no copy of the text, so answers come from
// the field as it is at that moment. What is read out goes through shown(), while the editing
// methods change the real text and write it back whole.
class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
  public:
    explicit LineEditAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: the bases lie at different addresses within the object, and the
            // void* must hold that of the interface asked for.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The name and description come from the buddy label, as for any widget.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return shown();
        }
        QString str = QAccessibleWidget::text(t);
        if (str.isEmpty() && t == QAccessible::Description) {
            return edit()->placeholderText();
        }
        return str;
    }

    // A new value replaces the whole text. The validator may change newText while checking it, and
    // the changed text is what gets set; anything short of Acceptable, an unfinished input too,
    // leaves the field as it was.
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        QString newText = text;
        int position = 0;
        if (edit()->validator() != nullptr &&
            edit()->validator()->validate(newText, position) != QValidator::Acceptable) {
            return;
        }
        edit()->setText(newText);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.readOnly = edit()->isReadOnly();
        state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    // The text interface, over the text as the field shows it.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText()) {
            return;
        }
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            edit()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            // QLineEdit takes a length, not an end: 2 to 5 becomes start 2, length 3. An end
            // before the start gives a negative length, which selects backwards.
            edit()->setSelection(startOffset, endOffset - startOffset);
        }
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        // The lower bound is the clamped start, so the length can't be negative: of 5 characters,
        // 3 to 99 gives the last two, and 4 to 2 gives none.
        const int end = std::clamp(endOffset, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }

    // The field draws its text shifted so that the caret stays in view: a character's edges are
    // measured from the caret, which stands in the middle of the area the field reports for it.
    QRect characterRect(int offset) const override {
        const QString all = shown();
        if (offset < 0 || offset >= all.size()) {
            return {};
        }
        // The text is laid out again just to measure distances; how far the field has scrolled
        // comes in through the caret. With the caret's middle at 44 and caretX 30, a character
        // from 10 to 18 lies from 24 to 32 in the field.
        QTextLayout layout(all, edit()->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const qreal caretX = line.cursorToX(edit()->cursorPosition());
        const int middle = caret.x() + caret.width() / 2;
        const int left = middle + qRound(line.cursorToX(offset) - caretX);
        const int right = middle + qRound(line.cursorToX(offset + 1) - caretX);
        // In right-to-left text the edge after a character lies to its left, hence min and abs.
        const QRect inField(std::min(left, right), caret.y(), std::abs(right - left),
                            caret.height());
        return {edit()->mapToGlobal(inField.topLeft()), inField.size()};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // The caret ends at startIndex, so the start is what stays in view when the piece is wider
        // than the field.
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    // A line edit has one look for all its text: one run that covers it.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Offset -1 stands for the end of the text, -2 for the caret.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        // The -1 here, and the 0 and 1 below, choose the piece before, at or after the offset,
        // once -1 and -2 have been turned into real offsets.
        return textPiece(shown(), resolved(offset), boundary, -1, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return textPiece(shown(), resolved(offset), boundary, 0, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return textPiece(shown(), resolved(offset), boundary, 1, startOffset, endOffset);
    }

    // The editable text interface changes the text itself.
    void deleteText(int startOffset, int endOffset) override {
        // Works on text(), as displayText() would write a password's bullets back. The end is
        // exclusive: 2 to 5 removes three characters. setText() also moves the caret to the end
        // and clears the undo history.
        edit()->setText(edit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        edit()->setText(edit()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        edit()->setText(edit()->text().replace(startOffset, endOffset - startOffset, text));
    }

  private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

    // What the field shows: a password's bullets, nothing of what it hides.
    QString shown() const { return edit()->displayText(); }

    // In a text of 5 characters -1 becomes 5. Offsets other than the two special ones pass through
    // as they are.
    int resolved(int offset) const {
        if (offset == -1) {
            return characterCount();
        }
        return offset == -2 ? cursorPosition() : offset;
    }
};

// Qt tries the name of an object's class and then those of its base classes, so a subclass of
// QLineEdit comes here too. With nullptr Qt goes on to other factories; an interface returned
// belongs to Qt.
QAccessibleInterface* lineEditFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(QLineEdit::staticMetaObject.className())) {
        if (auto* edit = qobject_cast<QLineEdit*>(object)) {
            return new LineEditAccessible(edit);
        }
    }
    return nullptr;
}

}  // namespace

void installLineEditAccessibility() {
    // The initializer of a static local runs once, at the first call, and the factory is
    // registered in it.
    static const bool installed = [] {
        QAccessible::installFactory(&lineEditFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
