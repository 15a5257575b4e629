// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_catalogue.h"

#include <exception>
#include <system_error>

#include "app/log.h"
#include "catalogue/catalogue.h"

namespace {

StartCatalogue readCatalogue(const std::function<int(const SortedNames&)>& rememberedRow) {
    StartCatalogue catalogue;
    catalogue.countries = SortedListBox::sortNames(catalogue::ListCountries());
    const int row = rememberedRow(catalogue.countries);
    if (row >= 0 && static_cast<std::size_t>(row) < catalogue.countries.size()) {
        catalogue.country = catalogue.countries.bytes(static_cast<std::size_t>(row));
        catalogue.localities =
            SortedListBox::sortNames(catalogue::ListLocalities(catalogue.country));
    }
    return catalogue;
}

}  // namespace

std::future<StartCatalogue> readStartCatalogue(
    std::function<int(const SortedNames& countries)> rememberedRow) {
    try {
        return std::async(std::launch::async, readCatalogue, std::move(rememberedRow));
    } catch (const std::system_error& error) {
        qCInfo(lcApp) << "the catalogue is read when the lists are filled:" << error.what();
    }
    return {};
}

std::optional<StartCatalogue> takeStartCatalogue(std::future<StartCatalogue>& reading) {
    if (!reading.valid()) {
        return std::nullopt;
    }
    try {
        return reading.get();
    } catch (const std::exception& error) {
        qCInfo(lcApp) << "the catalogue read at start failed:" << error.what();
    }
    return std::nullopt;
}
