// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the program's message boxes: the caption from the executable's name, and the full
// stop that the error box adds.
#include <QTest>

#include "widgets/message_box.h"

// Checks two string rules from message_box.h with table-driven tests. Qt Test runs each test slot
// once for every row that its _data slot adds, and QFETCH reads the columns by name, so a renamed
// column has to be renamed in both slots.
class TestMessageBox final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void applicationTitleRule_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/brisolt"
                               << "brisolt";
        QTest::newRow("capital kept, rest lowered") << "/opt/BriSOLT"
                                                    << "Brisolt";
        // With two dots in the name the first one counts; a cut at the last dot would leave
        // "Brisolt.bin".
        QTest::newRow("cut at the first dot") << "/x/Brisolt.Bin.exe"
                                              << "Brisolt";
        // The folder has to go before the cut: looking for a dot in the whole path would stop
        // inside "/x.y".
        QTest::newRow("folder with a dot") << "/x.y/Prog"
                                           << "Prog";
        QTest::newRow("Cyrillic") << "/x/ПОГОДА"
                                  << "Погода";
    }
    void applicationTitleRule() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFor(path), title);
    }

    void errorBoxTextRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "File not found"
                                << "File not found.";
        QTest::newRow("digit") << "I/O error 5"
                               << "I/O error 5.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        // The bracket is neither a letter nor a digit, so nothing is added.
        QTest::newRow("closing bracket") << "(x)"
                                         << "(x)";
        QTest::newRow("Cyrillic") << "Ошибка"
                                  << "Ошибка.";
        // There is no last character to look at, and the result stays empty instead of becoming a
        // lone full stop.
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxTextRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(::errorBoxText(message), shown);
    }
};

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(TestMessageBox)
#include "test_message_box.moc"
