// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/unit2.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QPalette>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "help/help_page_accessible.h"
#include "help/log.h"
#include "help/page_navigation.h"
#include "settings/regular_file.h"
#include "widgets/status_line.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Справка Brisolt"));
    // The standard frame around this client area makes the designed 870 by 640.
    resize(862, 613);
    move(192, 107);

    // The theme's button face, as the classic colour of dialogs; the page has the theme's colours.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    WebBrowser1 = new QTextBrowser(this);
    makeReadableDocument(WebBrowser1);
    makeFrame(this);
    WebBrowser1->setAccessibleName(QStringLiteral("Справка"));
    // Web links belong in the desktop's browser; local pages and anchors stay here.
    WebBrowser1->setOpenExternalLinks(true);
    // A link to a part of the page takes the caret there too, so reading goes on from there.
    connect(WebBrowser1, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        if (url.hasFragment()) {
            moveToAnchor(WebBrowser1, url.fragment(QUrl::FullyDecoded));
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WebBrowser1);
    // In a status bar, a screen reader says a notice without naming its role first.
    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    StatusLine1 = new StatusLine(statusBar);
    statusBar->addWidget(StatusLine1, 1);
    layout->addWidget(statusBar);

    WebBrowser1->installEventFilter(this);

    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/help/help.htm");
    // Looked at as every file is read (a FIFO in its place would hold the window); the browser
    // then reads it.
    const int fd = settings::openRegularFile(QFile::encodeName(page).toStdString());
    if (fd < 0) {
        qCInfo(help::lcHelp) << "help page not read:" << page << std::strerror(errno);
        // A line to read instead of an empty page, so that a screen reader says what is wrong.
        WebBrowser1->setPlainText(QStringLiteral("Страница справки не найдена: ") + page);
        return;
    }
    ::close(fd);
    WebBrowser1->setSource(QUrl::fromLocalFile(page));
}

void TForm2::showHelp() {
    // A minimised window comes back as it was, maximised or not.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Tab and Shift+Tab go from link to link and Enter follows one, by the caret alone: a selected
// link would be read as "выделен" and its predecessor as "не выделен".
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == WebBrowser1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
            const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
            if (const auto link = moveToLink(WebBrowser1, forward)) {
                StatusLine1->say(link->text.trimmed() + QStringLiteral(", ссылка"));
            } else {
                QApplication::beep();  // no link that way
            }
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            if (const auto link = linkAtCaret(WebBrowser1)) {
                followLink(link->href);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::followLink(const QString& href) {
    const QUrl target = WebBrowser1->source().resolved(QUrl(href));
    if (href.startsWith(QLatin1Char('#'))) {
        moveToAnchor(WebBrowser1, target.fragment(QUrl::FullyDecoded));
    } else if (target.isLocalFile() || target.isRelative()) {
        WebBrowser1->setSource(target);
    } else {
        // Web links belong in the desktop's browser.
        QDesktopServices::openUrl(target);
        return;
    }
    // Where it went, read as a screen reader reads a heading reached by H.
    StatusLine1->say(describeCaretBlock(WebBrowser1));
}

// The page leaves Esc and letters to the window, so Esc closes it from inside the page as well,
// and H and Shift+H go to the next and previous heading, as in a screen reader's documents.
void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        FormKeyPress(27);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_H &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        if (const auto heading = moveToHeading(WebBrowser1, modifiers == Qt::NoModifier)) {
            StatusLine1->say(*heading + QStringLiteral(", заголовок"));
        } else {
            // No heading that way: in Orca's own words for its documents.
            QApplication::beep();
            StatusLine1->say(QStringLiteral("Больше нет заголовков"));
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm2::FormKeyPress(int character) {
    if (character == 27) {
        close();
    }
}
