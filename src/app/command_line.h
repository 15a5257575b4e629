// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTranslator;

// Qt's own texts in Russian: the buttons of its boxes, the command line's words.
void installRussianQtTexts(QTranslator& texts);

// The program's command line before any window: --help and --version print their answer in
// Russian, as brisolt-catalogue's do, and end the program; a display is never asked for. Returns
// only when neither was given.
void answerHelpAndVersion(int argc, char* argv[]);

// While it lives, Qt's messages are held back; if the window system can't be reached (no
// display), the program ends with one line in Russian on standard error naming what is missing,
// and exit status 1, in place of Qt's English abort. Held messages are passed on when it goes.
class DisplayGuard final {
  public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};
