/*
 * Gives a test a throwaway program folder and makes it the working directory of the whole process,
 * so relative paths lead into it. The methods that fill, read and clear it start from the
 * temporary folder's own path, so they don't depend on the working directory.
 */
#include "support/catalogue_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

ProgramFolder::ProgramFolder() : previous_(QDir::currentPath()) {
    QVERIFY2(dir_.isValid(), "no temporary folder");
    QDir::setCurrent(dir_.path());
}

ProgramFolder::~ProgramFolder() {
    // Runs before dir_ is destroyed and its folder removed, so the process isn't left in a deleted
    // directory.
    QDir::setCurrent(previous_);
}

void ProgramFolder::addCountry(const QString& country) const {
    QDir().mkpath(dataPath() + u'/' + country);
}

void ProgramFolder::addPlaylist(const QString& country, const QString& locality,
                                const QByteArray& content) const {
    writeFile(QStringLiteral("data/%1/%2.m3u").arg(country, locality), content);
}

void ProgramFolder::writeFile(const QString& relativePath, const QByteArray& content) const {
    const QString full = dir_.path() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        QFAIL(qPrintable(QStringLiteral("can't write ") + full));
    }
}

QByteArray ProgramFolder::readFile(const QString& relativePath) const {
    QFile file(dir_.path() + u'/' + relativePath);
    // A file that can't be opened and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramFolder::removeData() const {
    QDir(dataPath()).removeRecursively();
}
