// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/rhvoice_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Finds the unpacked RHVoice through the environment and writes settings that point at it;
// fetchedRhvoice() leaves exactly one of root and skip non-empty, which REQUIRE_RHVOICE relies on.
RhvoiceData fetchedRhvoice() {
    RhvoiceData data;
    data.root = qEnvironmentVariable("BRISOLT_RHVOICE_ROOT");
    if (data.root.isEmpty()) {
        data.skip = qEnvironmentVariable("BRISOLT_RHVOICE_SKIP");
        if (data.skip.isEmpty()) {
            data.skip = QStringLiteral("no RHVoice: run through ctest, whose fixture fetches it");
        }
    } else if (!QDir(data.dataFolder() + QStringLiteral("/voices")).exists()) {
        // dataFolder() is built from root, so root may be cleared only after the message has been
        // put together.
        data.skip = QStringLiteral("no voices in ") + data.dataFolder();
        data.root.clear();
    }
    return data;
}

bool writeVoiceSettings(const QString& settingsFile, const RhvoiceData& data,
                        const QString& voice) {
    QFile settings(settingsFile);
    QByteArray text = "[voice]\nrhvoice data=" + data.dataFolder().toUtf8() + '\n';
    if (!voice.isEmpty()) {
        text += "name=" + voice.toUtf8() + '\n';
    }
    // The folders come first, since open() creates the file but not its parents.
    return QDir().mkpath(QFileInfo(settingsFile).path()) && settings.open(QIODevice::WriteOnly) &&
           settings.write(text) == text.size();
}
