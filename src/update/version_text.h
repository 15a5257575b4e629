// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

// The update server's version text and what it means to this program.
namespace update {

// The body of the version answer as text: code page 1251, up to its first zero byte, each line
// (ended by CR LF, CR or LF) followed by CR LF, the last one included.
QString versionText(QByteArrayView body);

// Whether the server offers another version: only when the text holds "5" nowhere, so that 5,
// 15, 5.1 and 2.5 all count as this version.
bool offersNewVersion(const QString& versionText);

}  // namespace update
