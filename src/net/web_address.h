// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What counts as a web address, and how one is shown in a log.
namespace net {

// An http or https address with a host, as libcurl reads it; "http:///host" and "http:/host",
// which libcurl would take for "http://host", are not.
bool isWebAddress(const std::string& address);

// The scheme, host, port and file name of the address, fit for the log: no user name or password,
// no folders, no query.
std::string addressForLog(const std::string& address);

}  // namespace net
