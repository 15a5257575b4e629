// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/rhvoice_data.h"

#include <QDir>

RhvoiceData fetchedRhvoice() {
    RhvoiceData data;
    data.root = qEnvironmentVariable("BRISOLT_RHVOICE_ROOT");
    if (data.root.isEmpty()) {
        data.skip = qEnvironmentVariable("BRISOLT_RHVOICE_SKIP");
        if (data.skip.isEmpty()) {
            data.skip = QStringLiteral("no RHVoice: run through ctest, whose fixture fetches it");
        }
    } else if (!QDir(data.dataFolder() + QStringLiteral("/voices")).exists()) {
        data.skip = QStringLiteral("no voices in ") + data.dataFolder();
        data.root.clear();
    }
    return data;
}
