// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/page_navigation.h"

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// Moves the browser's caret to headings, links and named anchors, and tells what it stands on. The
// browser's text cursor is the only state: each search starts from the document as it is now, and
// links are collected afresh on each call. A search that succeeds ends here, where the caret is
// set, which drops a selection, and scrolled into view; one that finds nothing leaves the caret
// alone and returns an empty result or false.
void putCaret(QTextBrowser* browser, int position) {
    QTextCursor cursor = browser->textCursor();
    cursor.setPosition(position);
    browser->setTextCursor(cursor);
    browser->ensureCursorVisible();
}

struct LinkSpan {
    int start = 0;
    int end = 0;
    PageLink link;
};

// The page's links in order; a link whose text changes format inside is one link.
QList<LinkSpan> linksOf(const QTextDocument* document) {
    QList<LinkSpan> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty()) {
                continue;
            }
            const int start = fragment.position();
            // A change of format starts a new fragment, so one link can arrive in pieces.
            // Fragments 10 to 14 and 14 to 18 with the same target become one span, 10 to 18; a
            // gap of even one character, such as a paragraph's end, keeps two links apart.
            if (!links.isEmpty() && links.last().end == start &&
                links.last().link.href == format.anchorHref()) {
                links.last().end = start + fragment.length();
                links.last().link.text += fragment.text();
            } else {
                links.append(
                    {start, start + fragment.length(), {fragment.text(), format.anchorHref()}});
            }
        }
    }
    return links;
}

std::optional<LinkSpan> linkAround(const QTextDocument* document, int position) {
    for (const LinkSpan& span : linksOf(document)) {
        // The end is exclusive: a caret right behind the link's last character is no longer on it.
        if (position >= span.start && position < span.end) {
            return span;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> moveToHeading(QTextBrowser* browser, bool forward) {
    const QTextDocument* document = browser->document();
    const QTextBlock here = document->findBlock(browser->textCursor().position());
    // Starts at the neighbouring block, so a heading that holds the caret is passed over in both
    // directions. The search doesn't wrap round: the block past either end is invalid and stops
    // it.
    for (QTextBlock block = forward ? here.next() : here.previous(); block.isValid();
         block = forward ? block.next() : block.previous()) {
        if (block.blockFormat().headingLevel() > 0) {
            putCaret(browser, block.position());
            return block.text().trimmed();
        }
    }
    return std::nullopt;
}

std::optional<PageLink> moveToLink(QTextBrowser* browser, bool forward) {
    const QList<LinkSpan> links = linksOf(browser->document());
    const int caret = browser->textCursor().position();
    // The link the caret stands on counts as passed.
    int from = caret;
    for (const LinkSpan& span : links) {
        // With links at 10 to 18 and 30 to 35 and the caret at 14, from becomes 10. Going back
        // then finds nothing, where comparing with 14 would return to the start of the same link.
        if (caret >= span.start && caret < span.end) {
            from = span.start;
        }
    }
    const LinkSpan* found = nullptr;
    for (const LinkSpan& span : links) {
        if (forward && span.start > from) {
            found = &span;
            break;
        }
        if (!forward && span.start < from) {
            // No break here: later matches overwrite earlier ones, which leaves the nearest link
            // before the caret.
            found = &span;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    putCaret(browser, found->start);
    return found->link;
}

std::optional<PageLink> linkAtCaret(const QTextBrowser* browser) {
    const auto span = linkAround(browser->document(), browser->textCursor().position());
    if (!span) {
        return std::nullopt;
    }
    return span->link;
}

bool moveToAnchor(QTextBrowser* browser, const QString& name) {
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // If several fragments carry the name, the first in the document wins.
            if (fragment.charFormat().anchorNames().contains(name)) {
                putCaret(browser, fragment.position());
                return true;
            }
        }
    }
    return false;
}

QString describeCaretBlock(const QTextBrowser* browser) {
    const QTextBlock block = browser->document()->findBlock(browser->textCursor().position());
    QString text = block.text().trimmed();
    if (block.blockFormat().headingLevel() > 0) {
        text += QStringLiteral(", заголовок");
    }
    return text;
}
