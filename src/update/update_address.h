// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Where the update server keeps the version text and the archive.
namespace update {

enum class BaseAddressProblem {
    None,
    Missing,    // no address at all
    Malformed,  // not http or https, no host, blanks, a query or a fragment
};

struct UpdateServer {
    BaseAddressProblem problem = BaseAddressProblem::None;
    std::string versionAddress;  // base + "soft-windows/version.txt"
    std::string archiveAddress;  // base + "soft-windows/vardolin.rar"
};

// The two addresses under baseAddress; a base that does not end in "/" gets one.
UpdateServer updateServer(const std::string& baseAddress);

}  // namespace update
