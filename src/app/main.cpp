#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

#include "app/unit1.h"
#include "help/unit2.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Closing the main window ends the program, also while another window of it is open.
    QApplication::setQuitOnLastWindowClosed(false);
    // The reasons of failures that the user only hears as silence or a short message.
    if (QApplication::arguments().contains(QStringLiteral("--verbose"))) {
        QLoggingCategory::setFilterRules(QStringLiteral("brisolt.*=true"));
    }

    // Russian texts on the buttons of Qt's own boxes.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    TForm1 form(DesktopServices::ofThisSession());
    TForm2 help;  // hidden; its page is loaded now
    form.setHelpWindow(&help);
    form.show();
    return QApplication::exec();
}
