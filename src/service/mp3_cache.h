// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Finished forecasts in memory, each under its address and the version of the data it was made
// from, so that a forecast is spoken once while its data stays the same. Thread-safe.
namespace service {

class Mp3Cache final {
  public:
    explicit Mp3Cache(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    Q_DISABLE_COPY_MOVE(Mp3Cache)

    // The MP3 of the address made from this version of its data, or nothing.
    std::shared_ptr<const std::string> find(const std::string& address, const std::string& version);
    // Keeps mp3 in place of what the address held; the least recently used go when the bound
    // is reached. An MP3 larger than the whole bound is not kept.
    void insert(const std::string& address, const std::string& version, std::string mp3);
    // Drops every MP3.
    void clear();

  private:
    struct Entry {
        std::string address;
        std::string version;
        std::shared_ptr<const std::string> mp3;
    };
    using Entries = std::list<Entry>;  // the most recently used first

    void removeLocked(Entries::iterator entry);

    std::mutex mutex_;
    Entries entries_;
    std::map<std::string, Entries::iterator> byAddress_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
};

}  // namespace service
