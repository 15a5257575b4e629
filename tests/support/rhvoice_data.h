// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The RHVoice that the tests speak with (support/with_rhvoice.sh): Debian's packages unpacked by
// scripts/fetch-rhvoice, outside the system. Where they could not be had, skip says why and the
// cases that need them skip with it.
struct RhvoiceData {
    QString root;  // the unpacked packages
    QString skip;  // why there is none; empty when root is there

    // Its data folder: languages/ and voices/, as the service's settings name a private one.
    QString dataFolder() const { return root + QStringLiteral("/usr/share/RHVoice"); }
    // Its library's folder, for LD_LIBRARY_PATH.
    QString libraryFolder() const { return root + QStringLiteral("/usr/lib/x86_64-linux-gnu"); }
};

RhvoiceData fetchedRhvoice();

// Writes the forecast service's settings file (forecasts.ini) naming data's voices as its private
// RHVoice data and, unless empty, voice as the chosen one; false when it can't be written.
bool writeVoiceSettings(const QString& settingsFile, const RhvoiceData& data,
                        const QString& voice = {});

// Skips the test function, saying why, where there is no RHVoice.
#define REQUIRE_RHVOICE(data)               \
    do {                                    \
        if (!(data).skip.isEmpty()) {       \
            QSKIP(qPrintable((data).skip)); \
        }                                   \
    } while (false)
