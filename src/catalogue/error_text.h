// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

namespace catalogue {

// A system error number in words for the user, in Russian whatever the system's messages are.
QString errorText(int error);

// A name or path of the file system in a message for the user: its bytes read as UTF-8.
QString fromBytes(const std::string& bytes);

}  // namespace catalogue
