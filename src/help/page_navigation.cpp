// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/page_navigation.h"

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

void putCaret(QTextBrowser* browser, int position) {
    QTextCursor cursor = browser->textCursor();
    cursor.setPosition(position);
    browser->setTextCursor(cursor);
    browser->ensureCursorVisible();
}

}  // namespace

bool moveToHeading(QTextBrowser* browser, bool forward) {
    const QTextDocument* document = browser->document();
    const QTextBlock here = document->findBlock(browser->textCursor().position());
    for (QTextBlock block = forward ? here.next() : here.previous(); block.isValid();
         block = forward ? block.next() : block.previous()) {
        if (block.blockFormat().headingLevel() > 0) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            return true;
        }
    }
    return false;
}

bool moveToAnchor(QTextBrowser* browser, const QString& name) {
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorNames().contains(name)) {
                putCaret(browser, fragment.position());
                return true;
            }
        }
    }
    return false;
}
