// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_address.h"

#include "net/web_address.h"

namespace update {

UpdateServer updateServer(const std::string& baseAddress) {
    UpdateServer server;
    if (baseAddress.empty()) {
        server.problem = BaseAddressProblem::Missing;
        return server;
    }
    // The two file names are appended to the base, which a query or a fragment would swallow.
    if (!net::isWebAddress(baseAddress) || baseAddress.find_first_of("?#") != std::string::npos) {
        server.problem = BaseAddressProblem::Malformed;
        return server;
    }
    const std::string base = baseAddress.back() == '/' ? baseAddress : baseAddress + '/';
    server.versionAddress = base + "soft-windows/version.txt";
    server.archiveAddress = base + "soft-windows/vardolin.rar";
    return server;
}

}  // namespace update
