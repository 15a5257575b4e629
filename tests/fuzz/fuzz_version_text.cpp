// SPDX-License-Identifier: GPL-3.0-or-later
// The update server's answer of any content as the version text: lines ended by CR LF alone, no
// character lost or added but line breaks, nothing read past a zero byte, and a new version
// offered exactly when the answer holds no "5" before its first zero byte.
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "property_check.h"
#include "update/version_text.h"

namespace {

using fuzz::check;

// Line breaks of the answer: CR LF, CR or LF, each one break.
qsizetype lineBreaks(QByteArrayView bytes) {
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++breaks;
        }
    }
    return breaks;
}

// Characters other than CR and LF.
qsizetype textLength(const QString& text) {
    return text.size() - text.count(u'\r') - text.count(u'\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArrayView body(data, static_cast<qsizetype>(size));
    const QString text = update::versionText(body);

    const qsizetype zero = body.indexOf('\0');
    const QByteArrayView read = zero >= 0 ? body.first(zero) : body;
    check(text.isEmpty() == read.isEmpty(), "an answer with text gives a version text");
    check(text.isEmpty() || text.endsWith(u"\r\n"), "the last line ends in CR LF");
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            check(i + 1 < text.size() && text[i + 1] == u'\n', "a CR is followed by LF");
        } else if (text[i] == u'\n') {
            check(i > 0 && text[i - 1] == u'\r', "an LF follows a CR");
        }
    }
    const bool unended = !read.isEmpty() && read.back() != '\r' && read.back() != '\n';
    check(text.count(u"\r\n") == lineBreaks(read) + (unended ? 1 : 0),
          "each line of the answer is one line, the last one included");
    // Code page 1251 gives one character for each byte.
    check(textLength(text) == read.size() - read.count('\r') - read.count('\n'),
          "every byte but line breaks is one character");
    check(update::offersNewVersion(text) == !read.contains('5'),
          "a new version is offered exactly when no 5 is written");
    return 0;
}
