// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for start-up: a bare Qt window with one empty list, as small as a Qt Widgets
// program gets.
#include <QApplication>
#include <QListWidget>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QListWidget(&window));
    window.resize(617, 455);
    window.show();
    return QApplication::exec();
}
