// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The catalogue folder: one folder per country, one playlist per locality, whose first line is
// the address of today's voiced forecast. Names are the file system's bytes, kept unchanged so
// that a name in any encoding still opens; the lists that show them decode them.
namespace catalogue {

inline constexpr const char* kCatalogueFolder = "data";

// A playlist that could not be opened or read. what() is the text the error box shows;
// errorNumber() is the number that text stands for (2 to 5, else the system's errno).
class PlaylistError final : public std::runtime_error {
  public:
    PlaylistError(int errorNumber, const std::string& message);
    int errorNumber() const noexcept { return errorNumber_; }

  private:
    int errorNumber_;
};

// The text shown for a system error number: "File not found", "I/O error 7", ...
std::string ioErrorText(int errorNumber);

// Entries of the catalogue folder whose names hold no ".": folders, files, hidden ones alike.
// Empty when the folder can't be read.
std::vector<std::string> ListCountries(const std::string& catalogue = kCatalogueFolder);

// The part before the first "." of every entry of the country folder that ends in ".m3u",
// letter case ignored. Empty when the folder can't be read.
std::vector<std::string> ListLocalities(const std::string& country,
                                        const std::string& catalogue = kCatalogueFolder);

// The first line of catalogue/country/playlistName: up to LF, byte 26 or the end, every CR left
// out. A playlist whose ending is spelt in other letters ("Москва.M3U") is found too. Throws
// PlaylistError when the playlist can't be opened or read, when it is no plain file (a FIFO would
// block), when its path is longer than 259 characters, or when its first line holds more than
// 64 KiB (65,536 bytes, carriage returns counted) before its end: only that much is read.
std::string ReadForecastAddress(const std::string& country, const std::string& playlistName,
                                const std::string& catalogue = kCatalogueFolder);

}  // namespace catalogue
