// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_maker/log.h"

namespace catalogue_maker {

Q_LOGGING_CATEGORY(lcCatalogue, "brisolt.catalogue", QtWarningMsg)

}  // namespace catalogue_maker
