// SPDX-License-Identifier: GPL-3.0-or-later
// The names that the catalogue's makers give folders and playlists, and the text of names from
// outside as it is shown.
#include <QTest>

#include "catalogue/names.h"

namespace {

// A geocoding answer's name as a probe sent it: C0 controls, an escape sequence, DEL, NUL.
QString hostile() {
    // A \x escape takes in every hex digit after it, so each one here is followed by a character
    // that is not one: a backslash, a bracket, a space. A letter a to f typed straight after would
    // change the character tested.
    return QStringLiteral("Evil\x01\x1b[31mRed\x7f Name") + QChar(0) + QStringLiteral("end");
}

}  // namespace

// Qt Test runs each private slot as a test. Where a slot of the same name plus _data exists, it
// runs first and fills a table, and the test then runs once for each row.
class TestNames final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Nothing that moves a terminal's cursor, turns a text around or hides in it is left.
    void plainText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "Нижний Новгород"
                               << "Нижний Новгород";
        QTest::newRow("full stop kept") << "St. Louis"
                                        << "St. Louis";
        QTest::newRow("C0, escape, DEL, NUL") << hostile() << "Evil[31mRed Nameend";
        QTest::newRow("C1 control sequence introducer") << "Ки\u009B2Jев"
                                                        << "Ки2Jев";
        QTest::newRow("right-to-left override") << "Аб\u202Eвг"
                                                << "Абвг";
        QTest::newRow("zero width space and joiner") << "Ро\u200Bм\u200D"
                                                     << "Ром";
        QTest::newRow("byte-order mark") << "\uFEFFОсло"
                                         << "Осло";
        // This character takes two UTF-16 units in a QString, so looking at one QChar at a time
        // would not recognise it.
        QTest::newRow("language tag, beyond 16 bits") << "Ба\U000E0001ку"
                                                      << "Баку";
        // A run of blanks becomes one space, as \r\n does here, and the separator at the end
        // leaves nothing behind.
        QTest::newRow("line breaks and tabs") << "Пар\r\nиж\tград\u2028"
                                              << "Пар иж град";
        // U+0085 lies in the C1 range like U+009B above, but it parts words, so it becomes a space
        // instead of vanishing.
        QTest::newRow("next line, a C1 blank") << "а\u0085б"
                                               << "а б";
        QTest::newRow("Cyrillic, CJK and emoji kept") << "Ёж 北京 😀"
                                                      << "Ёж 北京 😀";
    }

    void plainText() {
        // QFETCH finds a column by the variable's name, so the name and type must match those
        // given to addColumn.
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(catalogue::plainText(text), plain);
    }

    void validName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("valid");
        QTest::newRow("plain") << "Москва"
                               << "Москва";
        // The same text keeps its full stop in plainText; only a name to be stored loses it.
        QTest::newRow("full stop cuts a locality") << "St. Louis"
                                                   << "St Louis";
        QTest::newRow("full stops") << "Washington D.C."
                                    << "Washington DC";
        QTest::newRow("slash") << "Biel/Bienne"
                               << "Biel-Bienne";
        QTest::newRow("backslash") << "a\\b"
                                   << "a-b";
        QTest::newRow("blanks") << "  Нью   Йорк "
                                << "Нью Йорк";
        // The tab becomes a space, while \x01 goes without one.
        QTest::newRow("control characters") << QString::fromUtf8("Ка\tза\x01нь") << "Ка зань";
        QTest::newRow("nothing left") << " ... "
                                      << "";
        QTest::newRow("dots only") << ".."
                                   << "";
        // Cut to 120 characters and to 200 bytes of UTF-8, between characters.
        QTest::newRow("long Latin") << QString(300, QChar(u'x')) << QString(120, QChar(u'x'));
        // Two bytes a letter: 120 letters pass the character limit but take 240 bytes, so 100 are
        // left.
        QTest::newRow("long Cyrillic") << QString(120, QChar(u'ж')) << QString(100, QChar(u'ж'));
        // Three bytes each: 66 take 198 bytes, and a 67th would make 201.
        QTest::newRow("long CJK") << QString(85, QChar(u'北')) << QString(66, QChar(u'北'));
        // Four bytes and two QChars each: 50 fill the 200 bytes exactly, and no surrogate pair is
        // split.
        QTest::newRow("long emoji")
            << QString::fromUtf8("😀").repeated(60) << QString::fromUtf8("😀").repeated(50);
        // The blanks shrink to one, giving 198 + 1 bytes; the next letter would make 201. The cut
        // thus falls after the blank, which must go too.
        QTest::newRow("blank at the byte cut")
            << QString(99, QChar(u'ж')) + "  жж" << QString(99, QChar(u'ж'));
        QTest::newRow("escape sequence") << hostile() << "Evil[31mRed Nameend";
    }

    void validName() {
        QFETCH(QString, name);
        QFETCH(QString, valid);
        QCOMPARE(catalogue::validName(name), valid);
    }

    void numberedName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("numbered");
        QTest::newRow("plain") << "Мадрид" << 2 << "Мадрид 2";
        // " 12" takes three characters, so the name gives up three and the whole stays at the
        // limit.
        QTest::newRow("cut to make room")
            << QString(catalogue::kMaxNameCharacters, QChar(u'x')) << 12
            << QString(catalogue::kMaxNameCharacters - 3, QChar(u'x')) + " 12";
        // " 2" leaves room for 118 characters, which end in the two blanks; they are dropped, so a
        // single one stands before the number.
        QTest::newRow("blank at the cut")
            << QString(116, QChar(u'x')) + "  yy" << 2 << QString(116, QChar(u'x')) + " 2";
        // The name fills 200 bytes and " 12" needs three. Of the 197 left, 98 letters use 196, as
        // half a letter cannot stay.
        QTest::newRow("cut in bytes to make room")
            << QString(100, QChar(u'ж')) << 12 << QString(98, QChar(u'ж')) + " 12";
    }

    void numberedName() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, numbered);
        QCOMPARE(catalogue::numberedName(name, number), numbered);
    }
};

// Makes a main with a QCoreApplication, so the tests need no display. The moc include after it is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestNames)
#include "test_names.moc"
