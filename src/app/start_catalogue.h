// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "widgets/sorted_list_box.h"

// What the main window lists when it starts, read and sorted on a worker thread while the window
// is built: first the countries, then the localities of the country that the settings file
// remembers, which for a large country may still be sorting when the window first shows.
class StartCatalogue final {
  public:
    // rememberedRow gives the remembered country's row in the sorted list (-1 for none); it runs
    // on the worker too.
    explicit StartCatalogue(std::function<int(const SortedNames& countries)> rememberedRow);
    // Waits for the worker.
    ~StartCatalogue();
    StartCatalogue(const StartCatalogue&) = delete;
    StartCatalogue& operator=(const StartCatalogue&) = delete;

    // The countries, once sorted; nothing when the worker failed (the reason is logged), so that
    // the caller reads the catalogue itself. Once only.
    std::optional<SortedNames> takeCountries();
    // The remembered country, once takeCountries() gave the countries; empty when none is.
    const std::string& country() const { return country_; }
    // Whether takeLocalities() would not wait.
    bool localitiesReady() const;
    // The localities of country(), once sorted; nothing when the worker failed. Once only.
    std::optional<SortedNames> takeLocalities();

  private:
    struct Countries {
        SortedNames names;
        std::string remembered;
    };

    std::future<Countries> countries_;
    std::future<SortedNames> localities_;
    std::future<void> worker_;
    std::string country_;
};
