// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fixture_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

// Writes, reads and lists files for tests, opening the path afresh in each call and keeping no
// state; a new fixture goes to a temporary file that takes the target's place only on commit, so a
// failed write leaves an earlier file as it was.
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

bool overwriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // The flush brings a late write error into the result, since write() may only have filled the
    // buffer.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
