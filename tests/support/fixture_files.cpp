#include "support/fixture_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

bool writeFixtureFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        qWarning() << "can't make the folder of" << path;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        qWarning() << "can't write" << path << file.errorString();
        return false;
    }
    return true;
}
