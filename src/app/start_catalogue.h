// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "widgets/sorted_list_box.h"

// What the main window lists when it starts: the countries, and the localities of the country
// that the settings file remembers, read and sorted on a worker thread while the window is built.
struct StartCatalogue {
    SortedNames countries;
    std::string country;  // the remembered country; empty when none is
    SortedNames localities;
};

// rememberedRow gives the remembered country's row in the sorted countries (-1 for none); it runs
// on the worker too.
std::future<StartCatalogue> readStartCatalogue(
    std::function<int(const SortedNames& countries)> rememberedRow);

// The worker's answer, once it is done; nothing when it failed (the reason is logged), so that
// the caller reads the catalogue itself.
std::optional<StartCatalogue> takeStartCatalogue(std::future<StartCatalogue>& reading);
