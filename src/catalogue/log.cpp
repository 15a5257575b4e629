// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/log.h"

namespace catalogue {

Q_LOGGING_CATEGORY(lcCatalogue, "brisolt.catalogue", QtWarningMsg)

}  // namespace catalogue
