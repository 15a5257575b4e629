// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/error_text.h"

#include <cerrno>
#include <cstring>

namespace catalogue {

QString errorText(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("файл или папка не найдены");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет прав доступа");
        case ENOSPC:
            return QStringLiteral("на диске нет места");
        case EDQUOT:
            return QStringLiteral("превышена дисковая квота");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case ENOTDIR:
            return QStringLiteral("на пути стоит файл, а не папка");
        case EISDIR:
            return QStringLiteral("это папка, а не файл");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case EINVAL:
            return QStringLiteral("это не обычный файл");
        case EEXIST:
            return QStringLiteral("это имя уже занято");
        case EFBIG:
            return QStringLiteral("файл слишком большой");
        case ELOOP:
            return QStringLiteral("ссылки ведут по кругу");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        default:
            return QStringLiteral("ошибка %1 (%2)")
                .arg(error)
                .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace catalogue
