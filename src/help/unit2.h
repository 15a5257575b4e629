// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTextBrowser;
class StatusLine;

// The help window: the help page from the program folder in a browser that fills the window.
// It lives as long as the program and is only hidden between uses.
class TForm2 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm2)

  public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Shows the window in front of the others; the page is never loaded again.
    void showHelp();

    QTextBrowser* WebBrowser1;  // the help page
    StatusLine* StatusLine1;    // what H, Tab and Enter reached, shown and spoken

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void FormKeyPress(int character);
    void followLink(const QString& href);
};
