// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the results that no box shows: each reason of a failed open, the time-out's
// seconds in Russian, the place and days of a forecast, and the search that found nothing.
#include <QTest>
#include <chrono>

#include "app/notices.h"

using playback::OpenFailure;

// Compares the Russian sentences of the notice functions, character by character, with tables of
// expected texts. Qt Test pairs a slot with the one of the same name ending in _data: that one
// fills the table, then the slot runs once per row, fetches the columns by name and compares one
// returned string. No state passes from row to row, so a new wording needs just a new row. The
// metatype declaration lets a table column hold net::TransferError.
Q_DECLARE_METATYPE(net::TransferError)
using namespace std::chrono_literals;

class TestNotices final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The time-out rows walk through the Russian plural forms: 1 and 21 take "секунду", 2 and 4
    // take "секунды", and 10, 11 and 112 take "секунд". The last two digits have to be looked at
    // before the last one, or 11 would be worded like 21 and 112 like 2.
    void failedOpen_data() {
        QTest::addColumn<OpenFailure>("failure");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("said");
        const QString no = QStringLiteral("Прогноз не открыт: ");
        QTest::newRow("10 s") << OpenFailure::TimedOut << 10000
                              << no + "сервер не ответил за 10 секунд";
        QTest::newRow("1 s") << OpenFailure::TimedOut << 1000
                             << no + "сервер не ответил за 1 секунду";
        // Seconds are rounded up: 1500 ms is said as 2. Cutting the fraction off would give 1, and
        // with it another form of the noun.
        QTest::newRow("part of a second counts whole")
            << OpenFailure::TimedOut << 1500 << no + "сервер не ответил за 2 секунды";
        QTest::newRow("4 s") << OpenFailure::TimedOut << 4000
                             << no + "сервер не ответил за 4 секунды";
        QTest::newRow("11 s") << OpenFailure::TimedOut << 11000
                              << no + "сервер не ответил за 11 секунд";
        QTest::newRow("21 s") << OpenFailure::TimedOut << 21000
                              << no + "сервер не ответил за 21 секунду";
        QTest::newRow("112 s") << OpenFailure::TimedOut << 112000
                               << no + "сервер не ответил за 112 секунд";
        // Rounding up alone would leave 0 here; the smallest number said is 1.
        QTest::newRow("no time-out at all")
            << OpenFailure::TimedOut << 0 << no + "сервер не ответил за 1 секунду";
        // From this row on the reason is no time-out, so the 10000 ms passed along must leave no
        // trace in the sentence.
        QTest::newRow("404") << OpenFailure::NotFound << 10000
                             << no + "прогноз не найден на сервере";
        QTest::newRow("closed port")
            << OpenFailure::NoConnection << 10000 << no + "нет соединения с сервером";
        QTest::newRow("a picture") << OpenFailure::NoAudio << 10000 << no + "в ответе нет звука";
        QTest::newRow("no web address") << OpenFailure::NotWebAddress << 10000
                                        << no + "в списке населённого пункта нет адреса прогноза";
        QTest::newRow("no sound output")
            << OpenFailure::NoOutput << 10000 << no + "звук не инициализирован";
        QTest::newRow("anything else")
            << OpenFailure::Other << 10000 << no + "ошибка воспроизведения";
    }

    // The table holds the time-out as a plain int, and it becomes a chrono duration only in the
    // call. The fetched variables must keep the names and types of the columns.
    void failedOpen() {
        QFETCH(OpenFailure, failure);
        QFETCH(int, timeoutMs);
        QFETCH(QString, said);
        QCOMPARE(failedOpenNotice(failure, std::chrono::milliseconds{timeoutMs}), said);
    }

    // As a forecaster names the days, after the place.
    void forecast_data() {
        // The digit picks a period and is not a day number: 1 means days 3 to 5. The tenth day
        // belongs to two periods, closing digit 3 and opening digit 4.
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("said");
        QTest::newRow("today") << 0 << QStringLiteral("Москва, сегодня и завтра");
        QTest::newRow("days 3-5") << 1 << QStringLiteral("Москва, с третьего по пятый день");
        QTest::newRow("days 6-7") << 2 << QStringLiteral("Москва, шестой и седьмой день");
        QTest::newRow("days 8-10") << 3 << QStringLiteral("Москва, с восьмого по десятый день");
        QTest::newRow("days 10-12")
            << 4 << QStringLiteral("Москва, с десятого по двенадцатый день");
        QTest::newRow("days 13-14")
            << 5 << QStringLiteral("Москва, тринадцатый и четырнадцатый день");
    }

    void forecast() {
        QFETCH(int, digit);
        QFETCH(QString, said);
        QCOMPARE(forecastNotice(QStringLiteral("Москва"), digit), said);
    }

    // The speed comes as whole per cent and is said as a fraction in words: 175 becomes one and
    // three quarters. 100 has a phrase of its own, without a number.
    void speed_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("said");
        QTest::newRow("75") << 75 << QStringLiteral("Скорость три четверти");
        QTest::newRow("100") << 100 << QStringLiteral("Обычная скорость");
        QTest::newRow("125") << 125 << QStringLiteral("Скорость один с четвертью");
        QTest::newRow("150") << 150 << QStringLiteral("Скорость полтора");
        QTest::newRow("175") << 175 << QStringLiteral("Скорость один и три четверти");
        QTest::newRow("200") << 200 << QStringLiteral("Скорость два");
        QTest::newRow("250") << 250 << QStringLiteral("Скорость два с половиной");
        QTest::newRow("300") << 300 << QStringLiteral("Скорость три");
    }

    void speed() {
        QFETCH(int, percent);
        QFETCH(QString, said);
        QCOMPARE(speedNotice(percent), said);
    }

    // The error chooses the sentence, and the status adds to it just for ErrorStatus: 404 has its
    // own wording, while 503 is named by its number.
    void textFailed_data() {
        QTest::addColumn<net::TransferError>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QString no = QStringLiteral("Текст прогноза не получен: ");
        QTest::newRow("404") << net::TransferError::ErrorStatus << 404
                             << no + "на сервере нет текста этого прогноза";
        QTest::newRow("503") << net::TransferError::ErrorStatus << 503
                             << no + "сервер ответил ошибкой 503";
        QTest::newRow("closed port")
            << net::TransferError::CannotConnect << 0 << no + "нет соединения с сервером";
        QTest::newRow("silent server")
            << net::TransferError::TimedOut << 0 << no + "сервер не ответил вовремя";
        // A transfer can fail after a good status, so 200 must neither hide the failure nor appear
        // in the words.
        QTest::newRow("a megabyte and more")
            << net::TransferError::TooLarge << 200 << no + "текст слишком велик";
        QTest::newRow("broken off")
            << net::TransferError::Broken << 200 << no + "ошибка при получении";
    }

    void textFailed() {
        QFETCH(net::TransferError, error);
        QFETCH(int, status);
        QFETCH(QString, said);
        QCOMPARE(textFailedNotice(error, status), said);
    }

    void noMatch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        QTest::newRow("letters") << "Zz" << QStringLiteral("Ничего не найдено: «Zz»");
        // Kept as typed: the user hears what was searched for, blanks included.
        QTest::newRow("blanks around") << " мо " << QStringLiteral("Ничего не найдено: « мо »");
        // The typed text may look like a format marker itself. It has to come out as the two
        // characters %1, not be taken for a place to fill in.
        QTest::newRow("a placeholder of QString::arg")
            << "%1" << QStringLiteral("Ничего не найдено: «%1»");
    }

    void noMatch() {
        QFETCH(QString, text);
        QFETCH(QString, said);
        QCOMPARE(noMatchNotice(text), said);
    }
};

// The functions under test just build strings, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestNotices)
#include "test_notices.moc"
