// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brisolt_version.h"

namespace {

bool asksForHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
    }
    return false;
}

// The context's texts are the program's own literals, which outlive the message.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

std::vector<HeldMessage>* held = nullptr;
QtMessageHandler passedOn = nullptr;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What is missing, in the words of the variables that name a display.
std::string missingDisplay() {
    const std::string platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland")) {
        return "не запустился модуль платформы Qt «" + platform +
               "» (переменная окружения QT_QPA_PLATFORM)";
    }
    const std::string x = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty()) {
        return "не задан дисплей (переменные окружения DISPLAY и WAYLAND_DISPLAY пусты)";
    }
    if (!x.empty()) {
        return "не удалось подключиться к дисплею «" + x + "» (переменная окружения DISPLAY)";
    }
    return "не удалось подключиться к дисплею Wayland «" + wayland +
           "» (переменная окружения WAYLAND_DISPLAY)";
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held->push_back(
            {type, context.file, context.line, context.function, context.category, text});
        return;
    }
    const std::string line = "brisolt: окно программы не открылось: " + missingDisplay() +
                             ". Запустите brisolt в графическом сеансе; по SSH — с пересылкой X "
                             "(ssh -X).\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // Qt is half made: nothing of it may run its clean-up.
    _exit(1);
}

}  // namespace

void installRussianQtTexts(QTranslator& texts) {
    if (texts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&texts);
    }
}

void answerHelpAndVersion(int argc, char* argv[]) {
    if (!asksForHelpOrVersion(argc, argv)) {
        return;
    }
    // The usage line names the command the user types, not the program file behind the launcher.
    std::vector<char*> arguments(argv, argv + argc);
    std::string command = "brisolt";
    arguments[0] = command.data();
    QCoreApplication application(argc, arguments.data());
    QCoreApplication::setApplicationVersion(QString::fromLatin1(brisolt::kVersion));
    QTranslator qtTexts;
    installRussianQtTexts(qtTexts);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Brisolt: озвученные прогнозы погоды. Выберите страну и населённый пункт и нажмите Enter; "
        "F1 — справка о клавишах.\n"
        "Команда brisolt запускает программу в папке пользователя (~/.local/share/brisolt): там "
        "каталог прогнозов data и файл настроек data/setings.ini; при первом запуске она "
        "составляет каталог мира (brisolt-catalogue make)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("verbose"),
                      QStringLiteral("Писать в стандартный вывод ошибок причины неудач, которые "
                                     "окно только произносит.")});
    QCommandLineOption showError(QStringLiteral("show-error"), {}, QStringLiteral("текст"));
    showError.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(showError);
    parser.process(application);  // ends the program: help and version are all it was asked
    std::exit(0);
}

DisplayGuard::DisplayGuard() {
    held = new std::vector<HeldMessage>;
    passedOn = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(passedOn);
    for (const HeldMessage& message : *held) {
        qt_message_output(
            message.type,
            QMessageLogContext(message.file, message.line, message.function, message.category),
            message.text);
    }
    delete held;
    held = nullptr;
}
