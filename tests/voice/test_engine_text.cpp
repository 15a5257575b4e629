// SPDX-License-Identifier: GPL-3.0-or-later

#include <QTest>

#include "voice/engine_text.h"

Q_DECLARE_METATYPE(voice::Engine)

class TestEngineText final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void adapted_data() {
        QTest::addColumn<voice::Engine>("engine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        const auto espeak = voice::Engine::Espeak;
        const auto rhvoice = voice::Engine::Rhvoice;
        // espeak-ng says «ка интернету» for «к интернету»: the preposition goes with its word.
        QTest::newRow("espeak: к") << espeak << "Проверьте подключение к интернету."
                                   << "Проверьте подключение кинтернету.";
        QTest::newRow("espeak: К at the start") << espeak << "К вечеру снег."
                                                << "Квечеру снег.";
        QTest::newRow("espeak: after punctuation") << espeak << "Ясно, к вечеру снег."
                                                   << "Ясно, квечеру снег.";
        QTest::newRow("espeak: two blanks") << espeak << "к  утру"
                                            << "кутру";
        QTest::newRow("espeak: к in a word") << espeak << "северный ветер, к югу"
                                             << "северный ветер, кюгу";
        QTest::newRow("espeak: к ending a word") << espeak << "Восток и запад."
                                                 << "Восток и запад.";
        QTest::newRow("espeak: к before a number") << espeak << "к 5 часам"
                                                   << "к 5 часам";
        QTest::newRow("espeak: к at the end") << espeak << "буква к"
                                              << "буква к";
        QTest::newRow("espeak: other prepositions")
            << espeak << "В субботу с севера, в среду с юга."
            << "В субботу с севера, в среду с юга.";
        QTest::newRow("espeak: ё kept") << espeak << "до трёх градусов"
                                        << "до трёх градусов";
        // RHVoice reads the preposition as one: the text as it is.
        QTest::newRow("espeak: from Wednesday")
            << espeak << "Со среды, двадцать третьего, по пятницу."
            << "Со [[s@-r;id'y]], двадцать третьего, по пятницу.";
        QTest::newRow("espeak: from Wednesday inside a text")
            << espeak << "Ясно. Во вторник гроза. Со среды, по пятницу: ясно; со среды."
            << "Ясно. Во вторник гроза. Со [[s@-r;id'y]], по пятницу: ясно; со [[s@-r;id'y]].";
        QTest::newRow("espeak: on Wednesday") << espeak << "В среду гроза."
                                              << "В среду гроза.";
        QTest::newRow("espeak: until Wednesday") << espeak << "до среды"
                                                 << "до среды";
        QTest::newRow("espeak: another word") << espeak << "со средыми, тесо среды"
                                              << "со средыми, тесо среды";
        QTest::newRow("rhvoice: from Wednesday") << rhvoice << "Со среды по пятницу."
                                                 << "Со среды по пятницу.";
        QTest::newRow("rhvoice: к") << rhvoice << "Проверьте подключение к интернету."
                                    << "Проверьте подключение к интернету.";
        QTest::newRow("rhvoice: К at the start") << rhvoice << "К вечеру снег."
                                                 << "К вечеру снег.";
        QTest::newRow("rhvoice: ё kept") << rhvoice << "до трёх градусов"
                                         << "до трёх градусов";
        QTest::newRow("empty") << espeak << ""
                               << "";
    }

    void adapted() {
        QFETCH(voice::Engine, engine);
        QFETCH(QString, text);
        QFETCH(QString, said);
        QCOMPARE(QString::fromStdString(voice::engineText(engine, text.toStdString())), said);
    }
};

QTEST_GUILESS_MAIN(TestEngineText)
#include "test_engine_text.moc"
