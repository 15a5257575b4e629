// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QPalette;
class QWidget;

// The main window's background in the spirit of the classic system colour it stands for: the
// classic light blue where the theme's own window and button texts stay readable on it, else
// the theme's window colour (dark and high-contrast themes).

inline constexpr QRgb kClassicWindowColour = 0xFFD7E4F2;
// What text needs against its background to be read with low vision (WCAG 2, level AA).
inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

QColor mainWindowColour(const QPalette& theme);

// Gives window that background now and again whenever the desktop's theme changes.
void followThemeWindowColour(QWidget* window);
