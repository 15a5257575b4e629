// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace catalogue_maker {

// Why a place was left out or a file not written, beyond what the command says; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)

}  // namespace catalogue_maker
