// SPDX-License-Identifier: GPL-3.0-or-later
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QTranslator>
#include <memory>
#include <optional>
#include <thread>

#include "app/after_first_paint.h"
#include "app/command_line.h"
#include "app/session_end.h"
#include "app/unit1.h"
#include "brisolt_version.h"
#include "help/unit2.h"
#include "platform/running_copy.h"
#include "widgets/message_box.h"

int main(int argc, char* argv[]) {
    answerHelpAndVersion(argc, argv);
    // Reading the font configuration takes as long as building the window: it runs beside it,
    // and Qt finds it done when it first needs a font.
    std::thread fonts([] { FcInit(); });
    std::optional<DisplayGuard> noDisplay(std::in_place);
    QApplication app(argc, argv);
    noDisplay.reset();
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
    installRussianQtTexts(qtTexts);

    // The launcher's way to report a failure before the program can start: started from the menu,
    // the user has no terminal, but hears and sees this box.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--show-error")) {
        fonts.join();
        showErrorBox(nullptr, arguments.at(2));
        return 1;
    }

    // A second start shows the running copy's window instead, and ends: the hot keys stay with
    // that copy, and no box says that they are taken.
    const std::unique_ptr<platform::RunningCopy> runningCopy = platform::RunningCopy::claim();
    if (!runningCopy) {
        fonts.join();
        return 0;
    }

    // A logout's SIGTERM or SIGHUP, Ctrl+C, or a display gone: the positions are stored as
    // closing the window stores them. A signal during the start ends the program after it.
    SessionEnd sessionEnd;
    TForm1 form(DesktopServices::ofThisSession());
    QObject::connect(runningCopy.get(), &platform::RunningCopy::activated, &form,
                     [&form] { form.guarded([&form] { form.restoreToCountries(); }); });
    sessionEnd.setStore([&form] { form.WriteParams(); });
    if (sessionEnd.requested()) {
        sessionEnd.store("ending on a signal");
        fonts.join();
        return 0;
    }
    // The help window (hidden; its page is loaded with it) and the icon, which the theme takes
    // longer to find than the rest of showing the window, come once the window is on the screen.
    std::unique_ptr<TForm2> help;
    afterFirstPaint(&form, [&form, &help] {
        help = std::make_unique<TForm2>();
        form.setHelpWindow(help.get());
        QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(brisolt::kAppId)));
    });
    form.show();
    fonts.join();
    const int status = QApplication::exec();
    sessionEnd.setStore(nullptr);  // closed, or stored on a signal
    return status;
}
