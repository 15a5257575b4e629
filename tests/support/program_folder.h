// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program folder in a temporary directory, made the working directory for the test's life,
// with a catalogue folder "data" to fill. Each step says whether it worked: check it (QVERIFY), so
// that a fixture that failed stops its test.
class ProgramFolder final {
  public:
    ProgramFolder();
    ~ProgramFolder();
    Q_DISABLE_COPY_MOVE(ProgramFolder)

    // False when no temporary folder could be made.
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString dataPath() const { return dir_.path() + QStringLiteral("/data"); }

    // Creates data/<country>/ (and data/ itself).
    [[nodiscard]] bool addCountry(const QString& country) const;
    // Writes data/<country>/<locality>.m3u holding content.
    [[nodiscard]] bool addPlaylist(const QString& country, const QString& locality,
                                   const QByteArray& content) const;
    // Writes a file below the program folder, creating its folders.
    [[nodiscard]] bool writeFile(const QString& relativePath, const QByteArray& content) const;
    QByteArray readFile(const QString& relativePath) const;
    [[nodiscard]] bool removeData() const;

  private:
    QTemporaryDir dir_;
    QString previous_;
};
