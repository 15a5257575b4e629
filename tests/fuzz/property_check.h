// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// A property the code under test broke: said on standard error, then the process aborts, so that
// libFuzzer keeps the input as a finding.
namespace fuzz {

void check(bool holds, std::string_view property);

}  // namespace fuzz
