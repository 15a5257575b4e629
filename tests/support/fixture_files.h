// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes content to path, creating its folders; false, with the reason in the test's log, when
// it can't. Check the result: a fixture that isn't there makes every later check meaningless.
[[nodiscard]] bool writeFixtureFile(const QString& path, const QByteArray& content);

// Writes bytes over the file at path in place, as an editor that keeps the file does: through a
// link, with the file's owner and mode as they are.
[[nodiscard]] bool overwriteFile(const QString& path, const QByteArray& bytes);

// The bytes of the file at path; "<unreadable>" when it is missing or can't be read.
QByteArray contentOf(const QString& path);

// Every entry of folder, hidden ones too, by name.
QStringList entriesOf(const QString& folder);
