// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/render_catalogue.h"

#include <QString>
#include <algorithm>
#include <map>

#include "catalogue/catalogue.h"
#include "catalogue/error_text.h"
#include "catalogue/playlist_files.h"
#include "places/coordinates.h"
#include "places/day_range.h"
#include "places/forecast_address.h"
#include "service/render_files.h"

namespace service {
namespace {

// Reads a catalogue folder into playlists and the distinct places they name, then writes a copy
// whose playlists point at rendered files. Reading links the two lists by index in both
// directions: a playlist holds its place's index, and a place that of the first playlist naming
// it. Writing follows those indexes to choose each playlist's line. Failures are collected as text
// while the remaining playlists go on.
const std::string kPlaylistEnding = ".m3u";

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::ranges::sort(names);
    return names;
}

// The place of an address that ends in ".../<coordinates>/0.mp3"; none for any other.
std::optional<places::Coordinates> placeOf(const std::string& address) {
    // The file name must be that of range 0, so an address ending in another range's file gives no
    // place. Coordinates that are missing or do not parse give none either.
    const std::size_t slash = address.rfind('/');
    if (slash == std::string::npos || places::dayRangeOfFile(address.substr(slash + 1)) != 0) {
        return std::nullopt;
    }
    const std::string coordinates = places::coordinatesOfAddress(address);
    return coordinates.empty() ? std::nullopt : places::parseCoordinates(coordinates);
}

}  // namespace

RenderCatalogue readRenderCatalogue(const std::string& folder) {
    RenderCatalogue catalogue;
    // Maps the coordinates' text to an index in catalogue.places.
    std::map<std::string, std::size_t> byCoordinates;
    for (const std::string& country : sorted(catalogue::ListCountries(folder))) {
        for (const std::string& locality : sorted(catalogue::ListLocalities(country, folder))) {
            RenderPlaylist playlist{country, locality, {}, kNoPlace};
            try {
                playlist.address =
                    catalogue::ReadForecastAddress(country, locality + kPlaylistEnding, folder);
            } catch (const catalogue::PlaylistError& error) {
                // An unreadable playlist is left out of catalogue.playlists, so the listeners'
                // copy does not write it.
                catalogue.unreadable.push_back(country + '/' + locality + kPlaylistEnding + ": " +
                                               error.what());
                continue;
            }
            if (const auto place = placeOf(playlist.address)) {
                // The key is written anew from the parsed numbers, so different spellings of one
                // point meet in one place.
                const std::string coordinates =
                    places::coordinatesText(place->latitude, place->longitude);
                // The current size is the index a new place is about to get. For coordinates seen
                // before, emplace changes nothing and found gives the earlier index: with two
                // places known, a third gets 2, and a repeat of the first gets 0.
                const auto [found, added] =
                    byCoordinates.emplace(coordinates, catalogue.places.size());
                if (added) {
                    // This playlist is pushed further down, so the current size of playlists is
                    // its own index.
                    catalogue.places.push_back({coordinates,
                                                {place->latitude, place->longitude},
                                                catalogue.playlists.size()});
                }
                playlist.place = found->second;
            }
            catalogue.playlists.push_back(std::move(playlist));
        }
    }
    return catalogue;
}

std::string renderedAddress(const std::string& base, const RenderPlace& place) {
    return base + '/' + place.coordinates + '/' + places::dayRangeFile(0);
}

CopyReport writeListenersCatalogue(const RenderCatalogue& catalogue, const std::string& folder,
                                   const std::string& base) {
    CopyReport report;
    const auto fail = [&](const std::string& path, int error) {
        report.failures.push_back(path + ": " + catalogue::errorText(error).toStdString());
    };
    if (!catalogue::ensureCatalogueFolder(folder)) {
        fail(folder, errno);
        return report;
    }
    // Playlists of a country stand together, so remembering the last country is enough to make its
    // folder once.
    std::string country;
    bool countryMade = false;
    for (const RenderPlaylist& playlist : catalogue.playlists) {
        const std::string countryFolder = folder + '/' + playlist.country;
        if (playlist.country != country) {
            country = playlist.country;
            countryMade = catalogue::ensureFolder(countryFolder);
            if (!countryMade) {
                fail(countryFolder, errno);
            }
            removeLeftovers(countryFolder);
        }
        // The folder's failure is reported once, and the country's playlists are passed over
        // without a line for each.
        if (!countryMade) {
            continue;
        }
        const std::string path = countryFolder + '/' + playlist.locality + kPlaylistEnding;
        const std::string text =
            (playlist.place == kNoPlace ? playlist.address
                                        : renderedAddress(base, catalogue.places[playlist.place])) +
            '\n';
        if (fileHolds(path, text)) {
            ++report.unchanged;
            continue;
        }
        int error = 0;
        if (catalogue::replaceWhole(path, text, error)) {
            ++report.written;
        } else {
            fail(path, error);
        }
    }
    return report;
}

}  // namespace service
