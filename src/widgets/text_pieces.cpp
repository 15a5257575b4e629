// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/text_pieces.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// Where the text is cut into pieces of the kind asked for: 0, the cuts inside and the length.
// Words and sentences are cut where one begins or ends, so that what stands between two words
// is a piece of its own, as Qt cuts them; paragraphs after each line break.
QList<int> cuts(const QString& text, QAccessible::TextBoundaryType boundary) {
    QList<int> at{0};
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundary) {
        case QAccessible::CharBoundary:
            break;
        case QAccessible::WordBoundary:
            type = QTextBoundaryFinder::Word;
            break;
        case QAccessible::SentenceBoundary:
            type = QTextBoundaryFinder::Sentence;
            break;
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary:
            for (qsizetype i = 0; i + 1 < text.size(); ++i) {
                if (text.at(i) == QLatin1Char('\n') || text.at(i) == QChar::ParagraphSeparator) {
                    at.append(static_cast<int>(i + 1));
                }
            }
            at.append(static_cast<int>(text.size()));
            return at;
        default:
            at.append(static_cast<int>(text.size()));
            return at;
    }
    QTextBoundaryFinder finder(type, text);
    constexpr auto kEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next < text.size();
         next = finder.toNextBoundary()) {
        if (type == QTextBoundaryFinder::Grapheme || (finder.boundaryReasons() & kEdge) != 0) {
            at.append(static_cast<int>(next));
        }
    }
    at.append(static_cast<int>(text.size()));
    return at;
}

}  // namespace

QString textPiece(const QString& text, int offset, QAccessible::TextBoundaryType boundary, int step,
                  int* startOffset, int* endOffset) {
    const int length = static_cast<int>(text.size());
    const QList<int> at = cuts(text, boundary);
    offset = std::clamp(offset, 0, length);
    auto index = std::upper_bound(at.begin(), at.end(), offset) - at.begin() - 1;
    if (offset == length && length > 0 && boundary != QAccessible::CharBoundary) {
        index = at.size() - 2;
    }
    index += step;
    if (index < 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    if (index >= at.size() - 1) {
        *startOffset = *endOffset = length;
        return {};
    }
    *startOffset = at.at(index);
    *endOffset = at.at(index + 1);
    return text.mid(*startOffset, *endOffset - *startOffset);
}
