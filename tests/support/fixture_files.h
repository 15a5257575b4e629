#pragma once

#include <QByteArray>
#include <QString>

// Writes content to path, creating its folders; false, with the reason in the test's log, when
// it can't. Check the result: a fixture that isn't there makes every later check meaningless.
[[nodiscard]] bool writeFixtureFile(const QString& path, const QByteArray& content);
