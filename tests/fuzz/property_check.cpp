// SPDX-License-Identifier: GPL-3.0-or-later
#include "property_check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Returns silently when the property holds; the printed length is explicit because a string_view
// need not end in zero.
void check(bool holds, std::string_view property) {
    if (!holds) {
        std::fprintf(stderr, "brisolt fuzz: property broken: %.*s\n",
                     static_cast<int>(property.size()), property.data());
        std::abort();
    }
}

}  // namespace fuzz
