// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_catalogue.h"

#include <exception>
#include <system_error>
#include <utility>

#include "app/log.h"
#include "catalogue/catalogue.h"

namespace {

// A future's value, once it is there; nothing, with the reason logged, when its work failed.
template <typename Value>
std::optional<Value> taken(std::future<Value>& future, const char* what) {
    // get() leaves a future invalid, so a second take ends here, as does one after the worker
    // could not be started; get() on such a future is undefined.
    if (!future.valid()) {
        return std::nullopt;
    }
    try {
        return future.get();
    } catch (const std::exception& error) {
        qCInfo(lcApp) << what << "read at start failed:" << error.what();
    }
    return std::nullopt;
}

}  // namespace

StartCatalogue::StartCatalogue(std::function<int(const SortedNames& countries)> rememberedRow) {
    std::promise<Countries> countries;
    std::promise<SortedNames> localities;
    // Both futures are taken before the promises move into the worker's lambda, which leaves the
    // local ones without a state.
    countries_ = countries.get_future();
    localities_ = localities.get_future();
    try {
        worker_ = std::async(std::launch::async, [rememberedRow = std::move(rememberedRow),
                                                  countries = std::move(countries),
                                                  localities = std::move(localities)]() mutable {
            std::string remembered;
            try {
                Countries read{SortedListBox::sortNames(catalogue::ListCountries()), {}};
                const int row = rememberedRow(read.names);
                // A row of -1 or past the end leaves the remembered name empty, and the localities
                // then come out as an empty list, not as a failure.
                if (row >= 0 && static_cast<std::size_t>(row) < read.names.size()) {
                    read.remembered = read.names.bytes(static_cast<std::size_t>(row));
                }
                // Copied before read is moved away on the next line, because the localities are
                // still to be looked up by this name.
                remembered = read.remembered;
                countries.set_value(std::move(read));
            } catch (...) {
                countries.set_exception(std::current_exception());
                // The localities depend on the countries, so they fail with the same reason;
                // whoever takes them gets that exception instead of waiting.
                localities.set_exception(std::current_exception());
                return;
            }
            try {
                localities.set_value(
                    remembered.empty()
                        ? SortedNames()
                        : SortedListBox::sortNames(catalogue::ListLocalities(remembered)));
            } catch (...) {
                localities.set_exception(std::current_exception());
            }
        });
    } catch (const std::system_error& error) {
        qCInfo(lcApp) << "the catalogue is read when the lists are filled:" << error.what();
        // std::async throws this when no thread can be started. The promises went with the lambda,
        // so the futures are reset to invalid, and both takes return nothing at once.
        countries_ = {};
        localities_ = {};
    }
}

StartCatalogue::~StartCatalogue() {
    if (worker_.valid()) {
        worker_.wait();
    }
}

std::optional<SortedNames> StartCatalogue::takeCountries() {
    std::optional<Countries> countries = taken(countries_, "the countries");
    if (!countries) {
        return std::nullopt;
    }
    // Set only here, on the caller's side, so the worker never touches country_ and it needs no
    // lock.
    country_ = std::move(countries->remembered);
    return std::move(countries->names);
}

bool StartCatalogue::localitiesReady() const {
    // wait_for() needs a valid future; the zero time-out makes it a poll that does not block.
    return localities_.valid() &&
           localities_.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
}

std::optional<SortedNames> StartCatalogue::takeLocalities() {
    return taken(localities_, "the localities");
}
