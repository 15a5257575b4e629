// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/process_tree.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// Reads process facts from /proc: childrenOf() goes through its numeric folders and matches the
// parent pid that statFields() parses from each stat file.
QList<QByteArray> statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    // The last ')' ends the name even when the name holds brackets: "7 (a) b) S 1" gives "S" and
    // "1".
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        // A process that ended since the listing has no fields, so value(1) is empty and reads as
        // 0.
        if (number && statFields(child).value(1).toLongLong() == pid) {
            children.append(child);
        }
    }
    return children;
}
