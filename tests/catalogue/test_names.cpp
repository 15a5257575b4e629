// SPDX-License-Identifier: GPL-3.0-or-later
// The names that the catalogue's makers give folders and playlists.
#include <QTest>

#include "catalogue/names.h"

class TestNames final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void validName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("valid");
        QTest::newRow("plain") << "Москва"
                               << "Москва";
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
        QTest::newRow("control characters") << QString::fromUtf8("Ка\tза\x01нь") << "Ка зань";
        QTest::newRow("nothing left") << " ... "
                                      << "";
        QTest::newRow("dots only") << ".."
                                   << "";
        QTest::newRow("long") << QString(300, QChar(u'ж'))
                              << QString(catalogue::kMaxNameCharacters, QChar(u'ж'));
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
        QTest::newRow("cut to make room")
            << QString(catalogue::kMaxNameCharacters, QChar(u'x')) << 12
            << QString(catalogue::kMaxNameCharacters - 3, QChar(u'x')) + " 12";
        QTest::newRow("blank at the cut")
            << QString(116, QChar(u'x')) + "  yy" << 2 << QString(116, QChar(u'x')) + " 2";
    }

    void numberedName() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, numbered);
        QCOMPARE(catalogue::numberedName(name, number), numbered);
    }
};

QTEST_GUILESS_MAIN(TestNames)
#include "test_names.moc"
