// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace catalogue {

// A system error number in words for the user, in Russian whatever the system's messages are.
QString errorText(int error);

}  // namespace catalogue
