// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>
#include <QTranslator>

#include "app/message_box.h"
#include "app/session_end.h"
#include "app/unit1.h"
#include "brisolt_version.h"
#include "help/unit2.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Closing the main window ends the program, also while another window of it is open.
    QApplication::setQuitOnLastWindowClosed(false);
    // The reasons of failures that the user only hears as silence or a short message.
    if (QApplication::arguments().contains(QStringLiteral("--verbose"))) {
        QLoggingCategory::setFilterRules(QStringLiteral("brisolt.*=true"));
    }
    // The installed desktop entry and icon, for the window manager, taskbars and the portal.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(brisolt::kAppId));

    // Russian texts on the buttons of Qt's own boxes.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    // The launcher's way to report a failure before the program can start: started from the menu,
    // the user has no terminal, but hears and sees this box.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--show-error")) {
        showErrorBox(nullptr, arguments.at(2));
        return 1;
    }

    // A logout's SIGTERM or SIGHUP, Ctrl+C, or a display gone: the positions are stored as
    // closing the window stores them. A signal during the start ends the program after it.
    SessionEnd sessionEnd;
    TForm1 form(DesktopServices::ofThisSession());
    sessionEnd.setStore([&form] { form.WriteParams(); });
    if (sessionEnd.requested()) {
        sessionEnd.store("ending on a signal");
        return 0;
    }
    TForm2 help;  // hidden; its page is loaded now
    form.setHelpWindow(&help);
    form.show();
    // Looking the icon up in the theme takes longer than the rest of showing the window: the
    // window goes to the screen first, and takes its icon as soon as the event loop runs.
    QTimer::singleShot(0, [] {
        QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(brisolt::kAppId)));
    });
    const int status = QApplication::exec();
    sessionEnd.setStore(nullptr);  // closed, or stored on a signal
    return status;
}
