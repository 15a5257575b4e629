// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/readable_text.h"

// Qt Test formats the values of its own QString comparisons inside the library, so these
// definitions take the place of the library's in each test executable: the same results and
// messages, readable values. Quotes, backslashes and control characters stay escaped, so that an
// empty text, spaces at the ends and line breaks still show.

namespace QTest {

char* toPrettyUnicode(QStringView string) {
    QString text = QStringLiteral("\"");
    for (const QChar c : string) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            text += u'\\';
            text += c;
        } else if (u == u'\n') {
            text += QStringLiteral("\\n");
        } else if (u == u'\r') {
            text += QStringLiteral("\\r");
        } else if (u == u'\t') {
            text += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            text += QStringLiteral("\\u%1").arg(int{u}, 4, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    text += u'"';
    return qstrdup(text.toUtf8().constData());
}

bool qCompare(QStringView t1, QStringView t2, const char* actual, const char* expected,
              const char* file, int line) {
    return compare_helper(
        t1 == t2, "Compared values are not the same", [t1] { return toPrettyUnicode(t1); },
        [t2] { return toPrettyUnicode(t2); }, actual, expected, file, line);
}

bool qCompare(QStringView t1, const QLatin1StringView& t2, const char* actual, const char* expected,
              const char* file, int line) {
    return qCompare(t1, QStringView(QString(t2)), actual, expected, file, line);
}

bool qCompare(const QLatin1StringView& t1, QStringView t2, const char* actual, const char* expected,
              const char* file, int line) {
    return qCompare(QStringView(QString(t1)), t2, actual, expected, file, line);
}

}  // namespace QTest
