// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/version_text.h"

#include <QStringDecoder>

#include "brisolt_version.h"

namespace update {

QString versionText(QByteArrayView body) {
    const qsizetype zero = body.indexOf('\0');
    if (zero >= 0) {
        body.truncate(zero);
    }
    // ICU's table, as Windows has it: each byte one character, none lost.
    QStringDecoder fromCp1251("windows-1251");
    QString text = fromCp1251.decode(body);
    QString result;
    result.reserve(text.size() + 2);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
            ++end;
        }
        result += QStringView(text).sliced(start, end - start);
        result += QStringLiteral("\r\n");
        // CR LF counts as one break: stepping onto the LF here keeps "a\r\nb" from yielding an
        // empty line between a and b.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
            text[end + 1] == u'\n') {
            ++end;
        }
        // Without a final break end equals the size, so start becomes size + 1 and the loop stops.
        // A text that ends in a break gains no extra empty line either.
        start = end + 1;
    }
    return result;
}

bool offersNewVersion(const QString& versionText) {
    return !versionText.contains(QLatin1String(brisolt::kCurrentVersion));
}

}  // namespace update
