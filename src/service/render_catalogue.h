// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "weather/forecast_source.h"

// The catalogue that a render voices, and the copy of it that the listeners get: its localities
// as the window lists them, and the places whose forecasts their playlists name.
namespace service {

inline constexpr std::size_t kNoPlace = SIZE_MAX;

struct RenderPlaylist {
    std::string country;
    std::string locality;          // the playlist's name less ".m3u", as the window lists it
    std::string address;           // its first line
    std::size_t place = kNoPlace;  // the place its address names, if it names one
};

struct RenderPlace {
    std::string coordinates;  // "55.7558,37.6173", as places::coordinatesText() writes them
    weather::Place place;
    std::size_t playlist = 0;  // the first playlist that names it
};

struct RenderCatalogue {
    std::vector<RenderPlaylist> playlists;  // by country, then locality, in byte order
    std::vector<RenderPlace> places;        // each once, in the order first named
    std::vector<std::string> unreadable;    // "country/locality: why", for the playlists not read
};

// The catalogue folder's playlists; a place is one whose first line ends in
// "/<latitude>,<longitude>/0.mp3", whatever the server before it. Playlists of the same place
// (its coordinates rounded as coordinatesText() rounds them) share it.
RenderCatalogue readRenderCatalogue(const std::string& folder);

// base + "/55.7558,37.6173/0.mp3": today's address of a rendered place.
std::string renderedAddress(const std::string& base, const RenderPlace& place);

struct CopyReport {
    std::size_t written = 0;
    std::size_t unchanged = 0;
    std::vector<std::string> failures;  // "path: why", in Russian
};

// Writes the catalogue into folder (OUT/data) with each place's playlist naming
// renderedAddress(base, place), and every other playlist its own address: the same layout, one
// line each. A playlist that already holds that text is left as it is.
CopyReport writeListenersCatalogue(const RenderCatalogue& catalogue, const std::string& folder,
                                   const std::string& base);

}  // namespace service
