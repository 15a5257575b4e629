// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of start-up: a plain Qt program that shows what the main window shows, and nothing
// else: the same widgets at the same places, the menus with their shortcuts, the 11 px font and
// the Russian texts. No catalogue, no sound, no hot keys, no help window.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// Shows one fixed-size window made of bare widgets at absolute coordinates, plus a menu bar, and
// then runs the event loop until the window is closed. The main function sets the font first,
// places the widgets inside one central client area, fits the labels to their text and hangs the
// menus on the bar through addCommand. Nothing is connected to the actions or buttons, so using
// them runs no code of this program.
void addCommand(QMenu* menu, const char* caption, QKeyCombination shortcut) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setShortcut(QKeySequence(shortcut));
    // The shortcut answers while any window of the application is active, not just the one that
    // owns the menu.
    action->setShortcutContext(Qt::ApplicationShortcut);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Declared after app, so it is destroyed first: widgets must not outlive the QApplication. The
    // window deletes its children, which is why the plain new calls below need no delete.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brisolt"));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    window.setFont(font);

    auto* client = new QWidget(&window);
    // The size is the outer edge of the widgets below: the buttons end at 472 + 145 = 617 and the
    // lists at 56 + 399 = 455. Without a layout in client, their coordinates stay as set.
    client->setFixedSize(617, 455);
    window.setCentralWidget(client);
    auto* search = new QLabel(QStringLiteral("Поиск населённого пункта"), client);
    search->move(164, 0);
    (new QLineEdit(client))->setGeometry(164, 16, 141, 21);
    auto* countries = new QLabel(QStringLiteral("Страны"), client);
    countries->move(64, 36);
    auto* localities = new QLabel(QStringLiteral("Населённые пункты"), client);
    localities->move(308, 36);
    (new QListWidget(client))->setGeometry(0, 56, 200, 399);
    (new QListWidget(client))->setGeometry(260, 56, 200, 399);
    (new QPushButton(QStringLiteral("Узнать погоду"), client))->setGeometry(472, 54, 145, 25);
    (new QPushButton(QStringLiteral("Остановить звучание"), client))
        ->setGeometry(472, 104, 145, 25);
    (new QPushButton(QStringLiteral("Свернуть в трей"), client))->setGeometry(472, 154, 145, 25);
    // No layout sizes the labels, so each would keep the default size of a child widget. This has
    // to follow the font, which decides how much room the text takes.
    for (QLabel* label : {search, countries, localities}) {
        label->adjustSize();
    }

    QMenu* weather = window.menuBar()->addMenu(QStringLiteral("Погода"));
    addCommand(weather, "Прослушать погоду на 3-5 дней", Qt::CTRL | Qt::Key_1);
    addCommand(weather, "Прослушать погоду на 6-7 дней", Qt::CTRL | Qt::Key_2);
    addCommand(weather, "Прослушать погоду на8-10 дней", Qt::CTRL | Qt::Key_3);
    addCommand(weather, "Прослушать погоду на 10-12 дней", Qt::CTRL | Qt::Key_4);
    addCommand(weather, "Прослушать погоду на 13-14 дней", Qt::CTRL | Qt::Key_5);
    QMenu* service = window.menuBar()->addMenu(QStringLiteral("Сервис"));
    addCommand(service, "Поиск", Qt::CTRL | Qt::Key_F);
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Помощь"));
    addCommand(help, "Справка", QKeyCombination(Qt::Key_F1));
    addCommand(help, "Проверка обновлений.", Qt::CTRL | Qt::Key_U);

    // The window takes the size hint of its layout, client plus menu bar, and can't be resized by
    // hand.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.move(578, 89);
    window.show();
    return QApplication::exec();
}
