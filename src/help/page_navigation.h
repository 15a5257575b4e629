// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

class QTextBrowser;

// A link of the page: its text as shown and where it leads.
struct PageLink {
    QString text;
    QString href;
};

// Puts the caret at the start of the next heading after the caret's line (or the previous one
// before it), selecting nothing, and shows it; the heading's text, or nothing, and nothing moves,
// when there is none.
std::optional<QString> moveToHeading(QTextBrowser* browser, bool forward);

// Puts the caret at the start of the next link after the caret (or the previous one before it),
// selecting nothing, and shows it; nothing, and nothing moves, when there is none.
std::optional<PageLink> moveToLink(QTextBrowser* browser, bool forward);

// The link that the caret stands on, if any.
std::optional<PageLink> linkAtCaret(const QTextBrowser* browser);

// Moves the caret to the start of the text that carries the anchor name, and shows it; false
// when the page has no such anchor.
bool moveToAnchor(QTextBrowser* browser, const QString& name);

// What a reader hears of the caret's place: its paragraph's text, with "заголовок" after it for
// a heading.
QString describeCaretBlock(const QTextBrowser* browser);
