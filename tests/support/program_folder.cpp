// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include "support/fixture_files.h"

// The old working directory is noted before the body changes it, for the destructor to return to.
ProgramFolder::ProgramFolder() : previous_(QDir::currentPath()) {
    if (!dir_.isValid()) {
        qWarning() << "no temporary folder:" << dir_.errorString();
        return;
    }
    QDir::setCurrent(dir_.path());
}

ProgramFolder::~ProgramFolder() {
    // Runs before dir_ is destroyed, so the process has left the temporary folder by the time that
    // is removed.
    QDir::setCurrent(previous_);
}

bool ProgramFolder::addCountry(const QString& country) const {
    // mkpath() also succeeds when the folder is already there, so adding a country twice is fine.
    return isValid() && QDir().mkpath(dataPath() + u'/' + country);
}

bool ProgramFolder::addPlaylist(const QString& country, const QString& locality,
                                const QByteArray& content) const {
    // Both values go in at once, so a "%2" within country would stay as it is.
    return writeFile(QStringLiteral("data/%1/%2.m3u").arg(country, locality), content);
}

bool ProgramFolder::writeFile(const QString& relativePath, const QByteArray& content) const {
    return isValid() && writeFixtureFile(dir_.path() + u'/' + relativePath, content);
}

QByteArray ProgramFolder::readFile(const QString& relativePath) const {
    QFile file(dir_.path() + u'/' + relativePath);
    // A file that can't be opened and an empty one both give an empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ProgramFolder::removeData() const {
    // Also true when there is no data folder.
    return QDir(dataPath()).removeRecursively();
}
