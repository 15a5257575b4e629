#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program folder in a temporary directory, made the working directory for the test's life,
// with a catalogue folder "data" to fill.
class ProgramFolder final {
  public:
    ProgramFolder();
    ~ProgramFolder();
    Q_DISABLE_COPY_MOVE(ProgramFolder)

    QString path() const { return dir_.path(); }
    QString dataPath() const { return dir_.path() + QStringLiteral("/data"); }

    // Creates data/<country>/ (and data/ itself).
    void addCountry(const QString& country) const;
    // Writes data/<country>/<locality>.m3u holding content.
    void addPlaylist(const QString& country, const QString& locality,
                     const QByteArray& content) const;
    // Writes a file below the program folder, creating its folders.
    void writeFile(const QString& relativePath, const QByteArray& content) const;
    QByteArray readFile(const QString& relativePath) const;
    void removeData() const;

  private:
    QTemporaryDir dir_;
    QString previous_;
};
