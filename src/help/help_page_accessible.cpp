// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/help_page_accessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include "widgets/text_pieces.h"

namespace {

// Presents a help page to screen readers as a document with a caret, and a marked widget as a
// window. makeReadableDocument() and makeFrame() each install a factory once, mark the object with
// one of these properties and drop an interface that Qt cached earlier. When Qt next needs an
// interface it asks the factories, which answer for marked objects and return null for others.
// DocumentAccessible keeps no text or caret of its own: it reads and moves the browser's cursor,
// takes lines from the page's layout and leaves other pieces to textPiece().
constexpr const char* kDocumentProperty = "brisoltReadableDocument";
constexpr const char* kFrameProperty = "brisoltFrame";

// The browser's page as a read-only document with a caret. Offsets are positions in the page's
// QTextDocument, which counts one character between paragraphs, as its plain text does.
class DocumentAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit DocumentAccessible(QTextBrowser* browser)
        : QAccessibleWidget(browser, QAccessible::Document) {}

    // The widget's name and description, beside the page's text below.
    using QAccessibleWidget::text;

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: the text interface is the second base, at another address than the
            // object's first, and a void* would lose that difference.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = browser()->textCursor();
        // A text cursor has one selection at most, so index 0 is the only valid one; others get an
        // empty range.
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return browser()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.clearSelection();
        // textCursor() returns a copy, so a change takes effect only when it is set back. The
        // caret stays where it was.
        browser()->setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor = browser()->textCursor();
        // The start becomes the anchor and the end the caret, so a range given backwards selects
        // the same text with the caret at its front.
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        browser()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return browser()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.setPosition(clamped(position));
        browser()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override {
        return plainText().mid(startOffset, endOffset - startOffset);
    }
    // QTextDocument also counts the end of the last paragraph, which the plain text lacks: "ab"
    // and "c" count 5, while "ab\nc" has 4. An empty page gives 0.
    int characterCount() const override { return browser()->document()->characterCount() - 1; }

    QRect characterRect(int offset) const override {
        // A separate cursor, so that asking for a place on the screen does not move the reader's
        // caret. The rectangle is that of a caret at offset, not of the letter.
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamped(offset));
        const QRect caret = browser()->cursorRect(cursor);
        return QRect(browser()->viewport()->mapToGlobal(caret.topLeft()), caret.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inViewport = browser()->viewport()->mapFromGlobal(point);
        // cursorForPosition() would give the nearest position even for a point outside the page.
        if (!browser()->viewport()->rect().contains(inViewport)) {
            return -1;
        }
        return browser()->cursorForPosition(inViewport).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // ensureCursorVisible() scrolls to the browser's own caret, so the caret has to be moved
        // there first; the piece stays selected.
        setSelection(0, startIndex, endIndex);
        browser()->ensureCursorVisible();
    }
    // The whole text is reported as one run without attributes, whatever the offset.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Lines as they are laid out on the screen; the rest cut from the text, at every offset.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        if (boundary != QAccessible::LineBoundary) {
            return textPiece(plainText(), resolved(offset), boundary, 0, startOffset, endOffset);
        }
        return lineAt(clamped(offset), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        if (boundary != QAccessible::LineBoundary) {
            return textPiece(plainText(), resolved(offset), boundary, -1, startOffset, endOffset);
        }
        int start = 0;
        int end = 0;
        lineAt(clamped(offset), &start, &end);
        // The first line has none before it; offsets of -1 with an empty text say so.
        if (start == 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // The position just before this line belongs to the line above: for a line that starts at
        // 40, the one that holds 39.
        return lineAt(start - 1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        if (boundary != QAccessible::LineBoundary) {
            return textPiece(plainText(), resolved(offset), boundary, 1, startOffset, endOffset);
        }
        int start = 0;
        int end = 0;
        lineAt(clamped(offset), &start, &end);
        // The end is exclusive, so it is also where the next line starts, unless the text ends
        // there.
        if (end >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return lineAt(end, startOffset, endOffset);
    }

  private:
    // The constructor accepts nothing but a QTextBrowser, which makes the cast valid.
    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(widget()); }
    QString plainText() const { return browser()->document()->toPlainText(); }
    // The upper bound is included, as the caret may stand after the last character.
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
    // Offset -1 stands for the end of the text, -2 for the caret.
    int resolved(int offset) const {
        if (offset == -1) {
            return characterCount();
        }
        return offset == -2 ? cursorPosition() : offset;
    }

    // The laid-out line that holds offset, with the paragraph's end included in its last line.
    QString lineAt(int offset, int* startOffset, int* endOffset) const {
        const QTextBlock block = browser()->document()->findBlock(offset);
        const QTextLayout* layout = block.layout();
        const int inBlock = offset - block.position();
        // A paragraph that has no layout lines yet is treated as one line.
        const QTextLine line = layout != nullptr && layout->lineCount() > 0
                                   ? layout->lineForTextPosition(inBlock)
                                   : QTextLine();
        if (!line.isValid()) {
            *startOffset = block.position();
            *endOffset = std::min(block.position() + block.length(), characterCount());
        } else {
            *startOffset = block.position() + line.textStart();
            // A block's length includes its separator, and a line's does not. Take a paragraph at
            // 10 with 30 letters, so length 31, broken after 20. Offset 15 is 5 in the block and
            // gives 10 to 30; offset 35 is 25 in the block and gives 30 to 41, separator included.
            // In the last paragraph, the limit to characterCount() cuts off the separator that the
            // plain text does not have.
            const bool last = line.lineNumber() == layout->lineCount() - 1;
            *endOffset = last ? block.position() + block.length()
                              : block.position() + line.textStart() + line.textLength();
            *endOffset = std::min(*endOffset, characterCount());
        }
        return text(*startOffset, *endOffset);
    }
};

QAccessibleInterface* documentFactory(const QString& className, QObject* object) {
    // Qt asks with the class name of the object and then of its base classes, so a class derived
    // from QTextBrowser gets here too. The name also makes the cast below valid.
    if (className == QLatin1String(QTextBrowser::staticMetaObject.className()) &&
        object != nullptr && object->property(kDocumentProperty).toBool()) {
        return new DocumentAccessible(static_cast<QTextBrowser*>(object));
    }
    return nullptr;
}

// A window named by its title.
QAccessibleInterface* frameFactory(const QString&, QObject* object) {
    // The widget check comes before the cast to QWidget, as Qt asks about other objects too.
    if (object != nullptr && object->isWidgetType() && object->property(kFrameProperty).toBool()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void makeReadableDocument(QTextBrowser* browser) {
    // A static's initialiser runs once, so further pages do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&documentFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Set before the query below, which may itself create the interface: the factory would not
    // answer for a page not yet marked.
    browser->setProperty(kDocumentProperty, true);
    // An interface that Qt made for it before would stay in Qt's cache for good.
    QAccessibleInterface* const existing = QAccessible::queryAccessibleInterface(browser);
    // An interface of the right kind is kept, so a second call for the same page changes nothing.
    if (existing != nullptr && dynamic_cast<DocumentAccessible*>(existing) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
    // A caret to read the page by line, word and letter; Tab goes through its links.
    browser->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
}

void makeFrame(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(&frameFactory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(kFrameProperty, true);
    QAccessibleInterface* const existing = QAccessible::queryAccessibleInterface(window);
    // frameFactory() returns a plain QAccessibleWidget, so its role, not its type, tells whether
    // the cached one will do.
    if (existing != nullptr && existing->role() != QAccessible::Window) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}
