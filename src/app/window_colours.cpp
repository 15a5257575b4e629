// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_colours.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Picks a window background on which the theme's texts stay readable and keeps it right as the
// theme changes. Colour channels are made linear and weighted into a luminance, and two luminances
// give the contrast ratio that decides. An event filter repeats the choice at each palette change;
// setting the colour causes such a change itself, and the comparison with the present colour stops
// the circle.
double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

void applyWindowColour(QWidget* window) {
    const QColor wanted = mainWindowColour(QApplication::palette(window));
    if (window->palette().color(QPalette::Window) == wanted) {
        return;  // also ends the change event that setting it sends
    }
    // Only the window colour is ours; every other role stays the theme's and follows it.
    QPalette colours;
    colours.setColor(QPalette::Window, wanted);
    window->setPalette(colours);
}

class ThemeWatcher final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange ||
            event->type() == QEvent::PaletteChange) {
            // The cast holds because the filter is installed on a QWidget only.
            applyWindowColour(static_cast<QWidget*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Black has luminance 0 and white 1, hence 1.05 / 0.05 = 21 at most; the added 0.05 also
    // avoids a division by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mainWindowColour(const QPalette& theme) {
    const QColor classic(kClassicWindowColour);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::ButtonText}) {
            // One poorly readable text in either group is enough to give up the classic colour.
            if (contrastRatio(theme.color(group, text), classic) < kReadableContrast) {
                return theme.color(QPalette::Active, QPalette::Window);
            }
        }
    }
    return classic;
}

void followThemeWindowColour(QWidget* window) {
    applyWindowColour(window);
    // The window is the filter's parent and deletes it.
    window->installEventFilter(new ThemeWatcher(window));
}
