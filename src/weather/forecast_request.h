// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "net/http_get.h"
#include "weather/forecast_source.h"

// What a request to the weather server is bounded by and how its failure is told: the same for
// one place and for many.
namespace weather {

// The bounds of a request for so many places: the source's time-outs, a few redirects, and as
// many bytes as that many answers of one place may have.
net::TransferLimits requestLimits(const SourceOptions& options, std::size_t places);

FetchError fetchErrorOf(const net::TransferResult& transfer);

}  // namespace weather
