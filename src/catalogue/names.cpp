// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/names.h"

#include <QList>

namespace catalogue {
namespace {

int utf8Bytes(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The name's start within both bounds, cut between characters, blanks at its end gone.
QString cut(const QString& name, int maxCharacters, int maxBytes) {
    int characters = 0;
    int bytes = 0;
    qsizetype end = 0;
    const QList<uint> codes = QStringView(name).toUcs4();
    for (const char32_t c : codes) {
        bytes += utf8Bytes(c);
        if (++characters > maxCharacters || bytes > maxBytes) {
            break;
        }
        end += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return end == name.size() ? name : name.left(end).trimmed();
}

}  // namespace

QString plainText(const QString& text) {
    QString result;
    result.reserve(text.size());
    const QList<uint> codes = QStringView(text).toUcs4();
    for (const char32_t c : codes) {
        const QChar::Category category = QChar::category(c);
        if (QChar::isSpace(c)) {
            result += QLatin1Char(' ');
        } else if (category != QChar::Other_Control && category != QChar::Other_Format) {
            result += QString::fromUcs4(&c, 1);
        }
    }
    return result.simplified();
}

QString validName(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (const QChar c : plainText(name)) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            result += QLatin1Char('-');
        } else if (c != QLatin1Char('.')) {
            result += c;
        }
    }
    return cut(result.simplified(), kMaxNameCharacters, kMaxNameBytes);
}

QString numberedName(const QString& name, int number) {
    const QString suffix = QLatin1Char(' ') + QString::number(number);
    const int length = static_cast<int>(suffix.size());  // ASCII: as many bytes
    return cut(name, kMaxNameCharacters - length, kMaxNameBytes - length) + suffix;
}

bool staysInFolder(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace catalogue
