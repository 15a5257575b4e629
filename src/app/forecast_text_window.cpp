// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/forecast_text_window.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

// Shows a read-only text in a dialog that wraps lines to its width. The owner fills it with
// setText() and brings it up with showText(); the two are separate, so the text can be replaced
// while the window is open.
ForecastTextWindow::ForecastTextWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Текст прогноза"));
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // A caret, so that the text is read by line and word from the keyboard.
    text_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    text_->setAccessibleName(windowTitle());
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    resize(560, 360);
}

ForecastTextWindow::~ForecastTextWindow() = default;

void ForecastTextWindow::setText(const QString& text) {
    text_->setPlainText(text);
    // Puts the caret at the start, so reading begins at the first line.
    text_->moveCursor(QTextCursor::Start);
}

QString ForecastTextWindow::text() const {
    return text_->toPlainText();
}

void ForecastTextWindow::showText() {
    // show() alone does nothing for a window already open behind another, hence the raise and the
    // activation.
    show();
    raise();
    activateWindow();
    text_->setFocus(Qt::ActiveWindowFocusReason);
}
