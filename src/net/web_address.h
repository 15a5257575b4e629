// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What counts as a web address, and how one is shown in a log. Plain text rules, so that the
// player's check does not load libcurl.
namespace net {

// "http://" or "https://" (letter case ignored), a host, and a port of at most 65535 when one is
// given; no blank, control character or NUL anywhere. "http:///host" and "http:/host" are not.
bool isWebAddress(const std::string& address);

// The scheme, host, port and file name of the address, fit for the log: no user name or password,
// no folders, no query.
std::string addressForLog(const std::string& address);

}  // namespace net
