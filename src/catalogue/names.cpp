// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/names.h"

namespace catalogue {

QString validName(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('.')) {
            continue;
        }
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            result += QLatin1Char('-');
        } else if (!c.isSpace() &&
                   (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)) {
            continue;
        } else {
            result += c;
        }
    }
    result = result.simplified();
    if (result.size() > kMaxNameCharacters) {
        result.truncate(kMaxNameCharacters);
        if (result.back().isHighSurrogate()) {
            result.chop(1);
        }
        result = result.trimmed();
    }
    return result;
}

QString numberedName(const QString& name, int number) {
    const QString suffix = QLatin1Char(' ') + QString::number(number);
    QString base = name.left(kMaxNameCharacters - suffix.size());
    if (!base.isEmpty() && base.back().isHighSurrogate()) {
        base.chop(1);
    }
    return base.trimmed() + suffix;
}

}  // namespace catalogue
