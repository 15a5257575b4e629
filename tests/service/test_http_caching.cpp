// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of HTTP caching that the service answers by: its dates, the conditions of a request
// that a cache sends again (If-None-Match, If-Modified-Since) and the part of a forecast a player
// asks for (Range, If-Range).
#include <QTest>

#include "service/http_caching.h"

namespace {

// Checks the functions that the service's caching answers are built from: dates written and read
// back, the conditions under which a cache may keep its copy, the choice of a byte range, and the
// age and tag sent along. The tests of conditions and ranges mostly judge against one pair,
// kValidators, a strong tag with its quotes and a time of change. The difference between strong
// and weak tags matters throughout: If-None-Match accepts either form, while If-Range yields a
// part only for a strong one.
constexpr std::int64_t kModified = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
const service::Validators kValidators{"\"0123456789abcdef01234567\"", kModified};

// Gives the answer as a word, so that a failed comparison is readable. The switch has no default,
// which lets a compiler warn about a new enumerator; the empty string after it equals no row's
// answer.
QString nameOf(service::RangeAnswer answer) {
    switch (answer) {
        case service::RangeAnswer::Whole:
            return QStringLiteral("whole");
        case service::RangeAnswer::Part:
            return QStringLiteral("part");
        case service::RangeAnswer::Unsatisfiable:
            return QStringLiteral("unsatisfiable");
    }
    return {};
}

}  // namespace

class TestHttpCaching final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void httpDate_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("the epoch") << qint64{0} << "Thu, 01 Jan 1970 00:00:00 GMT";
        QTest::newRow("RFC 9110's example") << qint64{kModified} << "Sun, 06 Nov 1994 08:49:37 GMT";
        // 2000 is a leap year although 100 divides it, because 400 does too.
        QTest::newRow("a leap day") << qint64{951825600} << "Tue, 29 Feb 2000 12:00:00 GMT";
        // One second later the day, the month and the year all turn over.
        QTest::newRow("the end of a year") << qint64{1798761599} << "Thu, 31 Dec 2026 23:59:59 GMT";
    }
    void httpDate() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(service::httpDate(seconds)), text);
        // The same row is read back, so its text must be exactly what httpDate writes, to the
        // character.
        QCOMPARE(service::parseHttpDate(text.toStdString()), std::optional<std::int64_t>(seconds));
    }

    // Only the IMF-fixdate reads: a condition in another form is ignored.
    void notDates_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("RFC 850") << "Sunday, 06-Nov-94 08:49:37 GMT";
        QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994";
        QTest::newRow("another zone") << "Sun, 06 Nov 1994 08:49:37 UTC";
        QTest::newRow("small letters") << "sun, 06 nov 1994 08:49:37 GMT";
        // 31 February must fail and not roll over into March, as plain calendar arithmetic would
        // have it.
        QTest::newRow("no such day") << "Wed, 31 Feb 1994 08:49:37 GMT";
        // Hours end at 23: 24:00:00 is not taken as the next midnight.
        QTest::newRow("hour 24") << "Sun, 06 Nov 1994 24:00:00 GMT";
        // A number reader that allows signs would make 6 of these two characters; a date's number
        // has digits only.
        QTest::newRow("a sign in a number") << "Sun, +6 Nov 1994 08:49:37 GMT";
        QTest::newRow("one more character") << "Sun, 06 Nov 1994 08:49:37 GMT ";
    }
    void notDates() {
        QFETCH(QString, text);
        // No date is an empty optional and not 0, since 0 is a real date, the epoch in the table
        // above.
        QCOMPARE(service::parseHttpDate(text.toStdString()), std::optional<std::int64_t>());
    }

    void notModified_data() {
        QTest::addColumn<QString>("ifNoneMatch");
        QTest::addColumn<QString>("ifModifiedSince");
        QTest::addColumn<bool>("notModified");
        const QString tag = QString::fromStdString(kValidators.entityTag);
        QTest::newRow("no condition") << ""
                                      << "" << false;
        QTest::newRow("the tag") << tag << "" << true;
        QTest::newRow("another tag") << "\"other\""
                                     << "" << false;
        // The list is matched member by member, with blanks allowed on either side of a comma.
        QTest::newRow("the tag among others") << "\"a\", " + tag + " ,\"b\""
                                              << "" << true;
        QTest::newRow("any") << "*"
                             << "" << true;
        // If-None-Match compares weakly: the W/ is set aside and the quoted parts decide. That is
        // enough here, as no bytes of two copies are joined.
        QTest::newRow("the tag's weak form") << "W/" + tag << "" << true;
        // The quotes are part of the tag, so the same characters without them do not match.
        QTest::newRow("the tag without its quotes") << tag.mid(1).chopped(1) << "" << false;
        // A copy is current when the change is no later than the date given: 08:49:37 itself
        // counts, one second earlier below does not.
        QTest::newRow("the date itself") << ""
                                         << "Sun, 06 Nov 1994 08:49:37 GMT" << true;
        QTest::newRow("a later date") << ""
                                      << "Mon, 07 Nov 1994 08:49:37 GMT" << true;
        QTest::newRow("an earlier date") << ""
                                         << "Sun, 06 Nov 1994 08:49:36 GMT" << false;
        // A date that can't be read sets no condition, so the copy counts as modified and is sent
        // again.
        QTest::newRow("a date that can't be read") << ""
                                                   << "yesterday" << false;
        // The date alone would give true here. The tag is the more exact condition, so when both
        // are sent it decides alone.
        QTest::newRow("the tag counts, not the date") << "\"other\""
                                                      << "Mon, 07 Nov 1994 08:49:37 GMT" << false;
    }
    void notModified() {
        QFETCH(QString, ifNoneMatch);
        QFETCH(QString, ifModifiedSince);
        QFETCH(bool, notModified);
        QCOMPARE(service::notModified(ifNoneMatch.toStdString(), ifModifiedSince.toStdString(),
                                      kValidators),
                 notModified);
    }

    void range_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("ifRange");
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("contentRange");  // of a part, or of an unsatisfiable range
        const QString tag = QString::fromStdString(kValidators.entityTag);
        QTest::newRow("none") << ""
                              << "" << 1000ULL << "whole"
                              << "";
        QTest::newRow("the first hundred") << "bytes=0-99"
                                           << "" << 1000ULL << "part"
                                           << "bytes 0-99/1000";
        // Positions count from 0 and both ends are included, so the last of 1000 bytes is 999 and
        // this part has 900 bytes.
        QTest::newRow("from a byte on") << "bytes=100-"
                                        << "" << 1000ULL << "part"
                                        << "bytes 100-999/1000";
        // A number after the minus counts from the end: 1000 - 100 = 900 is the first byte.
        QTest::newRow("the last hundred") << "bytes=-100"
                                          << "" << 1000ULL << "part"
                                          << "bytes 900-999/1000";
        // 1000 - 2000 would fall below zero, and in unsigned arithmetic wrap to a huge position,
        // so the start is held at 0.
        QTest::newRow("more last bytes than there are") << "bytes=-2000"
                                                        << "" << 1000ULL << "part"
                                                        << "bytes 0-999/1000";
        QTest::newRow("past the end: to the end") << "bytes=990-2000"
                                                  << "" << 1000ULL << "part"
                                                  << "bytes 990-999/1000";
        QTest::newRow("blanks") << " bytes= 5 - 9 "
                                << "" << 1000ULL << "part"
                                << "bytes 5-9/1000";
        // Well formed but outside: the first byte asked for is 1000 and the last there is 999. The
        // star stands where the positions would, and the size tells the player what it may ask
        // for.
        QTest::newRow("starting at the end") << "bytes=1000-"
                                             << "" << 1000ULL << "unsatisfiable"
                                             << "bytes */1000";
        QTest::newRow("no last bytes") << "bytes=-0"
                                       << "" << 1000ULL << "unsatisfiable"
                                       << "bytes */1000";
        // An empty copy has no first byte, so even a range from 0 can't be met.
        QTest::newRow("of nothing") << "bytes=0-"
                                    << "" << 0ULL << "unsatisfiable"
                                    << "bytes */0";
        // This row and the four after it hold ranges that are malformed or not served in parts.
        // They are ignored and the whole copy is the answer, not an error.
        QTest::newRow("backwards") << "bytes=9-5"
                                   << "" << 1000ULL << "whole"
                                   << "";
        QTest::newRow("several") << "bytes=0-9,20-29"
                                 << "" << 1000ULL << "whole"
                                 << "";
        QTest::newRow("another unit") << "items=0-9"
                                      << "" << 1000ULL << "whole"
                                      << "";
        QTest::newRow("no numbers") << "bytes=a-b"
                                    << "" << 1000ULL << "whole"
                                    << "";
        QTest::newRow("a sign") << "bytes=+5-9"
                                << "" << 1000ULL << "whole"
                                << "";
        // An equal strong tag shows that the bytes the player already has are of this very copy,
        // so a part can be joined to them. The rows below fail that test and get the whole.
        QTest::newRow("of this copy") << "bytes=0-9" << tag << 1000ULL << "part"
                                      << "bytes 0-9/1000";
        QTest::newRow("of another copy") << "bytes=0-9"
                                         << "\"other\"" << 1000ULL << "whole"
                                         << "";
        QTest::newRow("of this copy's weak tag") << "bytes=0-9"
                                                 << "W/" + tag << 1000ULL << "whole"
                                                 << "";
        QTest::newRow("of this copy's date: no strong validator")
            << "bytes=0-9"
            << "Sun, 06 Nov 1994 08:49:37 GMT" << 1000ULL << "whole"
            << "";
    }
    void range() {
        QFETCH(QString, range);
        QFETCH(QString, ifRange);
        QFETCH(qulonglong, size);
        QFETCH(QString, answer);
        QFETCH(QString, contentRange);
        const service::RangeChoice choice =
            service::chooseRange(range.toStdString(), ifRange.toStdString(), size, kValidators);
        QCOMPARE(nameOf(choice.answer), answer);
        // A whole answer has no Content-Range, so the text is asked for only with a part or an
        // unsatisfiable range.
        if (choice.answer != service::RangeAnswer::Whole) {
            QCOMPARE(QString::fromStdString(service::contentRange(choice, size)), contentRange);
        }
    }

    void freshFor_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("until");
        QTest::addColumn<QString>("control");
        QTest::newRow("an hour") << qint64{100} << qint64{3700} << "max-age=3600";
        // 3700 - 5000 is -1300, but max-age takes no negative number, so it is held at 0.
        QTest::newRow("passed") << qint64{5000} << qint64{3700} << "max-age=0";
    }
    void freshFor() {
        QFETCH(qint64, now);
        QFETCH(qint64, until);
        QFETCH(QString, control);
        QCOMPARE(QString::fromStdString(service::freshFor(now, until)), control);
    }

    // The service's own tags are weak: a part is never joined to another voicing's.
    void weakTagNeverJoinsParts() {
        const service::Validators weak{"W/\"0123456789abcdef01234567\"", kModified};
        // The tag sent is the very tag of the copy, and still no part is given: a weak tag
        // promises an equivalent copy, not the same bytes.
        QCOMPARE(nameOf(service::chooseRange("bytes=0-9", weak.entityTag, 1000, weak).answer),
                 QStringLiteral("whole"));
        QCOMPARE(nameOf(service::chooseRange("bytes=0-9", "", 1000, weak).answer),
                 QStringLiteral("part"));
        // The weak comparison holds in this direction too: here the request's tag lacks the W/ and
        // the service's has it.
        QVERIFY(service::notModified("\"0123456789abcdef01234567\"", "", weak));
    }

    void entityTag() {
        const std::string tag = service::entityTag("mp3\nтекст");
        QVERIFY(tag.starts_with("W/\""));
        // W/ and the opening quote make 3 characters, the closing quote 1, which leaves 24 between
        // the quotes, as in kValidators.
        QCOMPARE(tag.size(), std::size_t{28});
        QCOMPARE(service::entityTag("mp3\nтекст"), tag);
        // The ending goes into the tag with the words, so the sound and the text of one forecast
        // can't be taken for each other.
        QVERIFY(service::entityTag("txt\nтекст") != tag);
    }
};

QTEST_GUILESS_MAIN(TestHttpCaching)
#include "test_http_caching.moc"
