#include "help/unit2.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPalette>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "help/log.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Справка Brisolt"));
    // The standard frame around this client area makes the designed 870 by 640.
    resize(862, 613);
    move(192, 107);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(colours);
    setAutoFillBackground(true);

    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setAccessibleName(QStringLiteral("Справка"));
    // Web links belong in the desktop's browser; local pages and anchors stay here.
    WebBrowser1->setOpenExternalLinks(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);

    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/help/help.htm");
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(help::lcHelp) << "help page not read:" << page << file.errorString();
        // A line to read instead of an empty page, so that a screen reader says what is wrong.
        WebBrowser1->setPlainText(QStringLiteral("Страница справки не найдена: ") + page);
        return;
    }
    file.close();
    WebBrowser1->setSource(QUrl::fromLocalFile(page));
}

void TForm2::showHelp() {
    // A minimised window comes back as it was, maximised or not.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The page leaves Esc to the window, so Esc closes it from inside the page as well.
void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        FormKeyPress(27);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm2::FormKeyPress(int character) {
    if (character == 27) {
        close();
    }
}
