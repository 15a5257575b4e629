// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace catalogue {

// Why a catalogue read or write failed, beyond the user's message; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)

}  // namespace catalogue
