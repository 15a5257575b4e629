// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QString>

// The piece of text a screen reader asks for: the character, word, sentence or paragraph `step`
// pieces away from the one at offset (-1 the one before, 0 that one, 1 the one after), with its
// bounds. It answers at every offset: the end of the text belongs to its last piece (the word at
// the end of "Тверь" is "Тверь"), but no character is there; past either end is an empty piece
// at that end. Qt 6.4's own helper never returns when asked at the end of a text.
QString textPiece(const QString& text, int offset, QAccessible::TextBoundaryType boundary, int step,
                  int* startOffset, int* endOffset);
