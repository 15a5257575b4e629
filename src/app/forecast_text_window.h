// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPlainTextEdit;

// «Текст прогноза»: the text of a forecast, read-only, the focus in it, so that a screen reader
// reads it by line and word and a braille display shows it; Ctrl+A and Ctrl+C copy it. Esc
// closes it, and the focus goes back where it was. Not modal: the forecast's keys act in it too.
class ForecastTextWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForecastTextWindow)

  public:
    explicit ForecastTextWindow(QWidget* parent);
    ~ForecastTextWindow() override;

    // Shows text from its start: the forecast's, or the line that says why there is none.
    void setText(const QString& text);
    QString text() const;
    // Brings the window up with the focus in the text.
    void showText();

    QPlainTextEdit* textEdit() const { return text_; }

  private:
    QPlainTextEdit* text_;
};
