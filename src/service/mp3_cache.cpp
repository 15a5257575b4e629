// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/mp3_cache.h"

#include <utility>

namespace service {

// Keeps MP3s in a list ordered by use, with a map from address to list position. Both lookups and
// inserts put the entry in front, so eviction takes from the back. The public methods hold the
// mutex throughout, and removeLocked relies on its caller holding it.
std::shared_ptr<const std::string> Mp3Cache::find(const std::string& address,
                                                  const std::string& version) {
    const std::lock_guard lock(mutex_);
    const auto found = byAddress_.find(address);
    if (found == byAddress_.end() || found->second->version != version) {
        return nullptr;
    }
    // Splicing relinks the node without copying, so the iterator stored in byAddress_ stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->mp3;
}

void Mp3Cache::insert(const std::string& address, const std::string& version, std::string mp3) {
    const std::lock_guard lock(mutex_);
    if (const auto found = byAddress_.find(address); found != byAddress_.end()) {
        removeLocked(found->second);
    }
    // Checked after the old entry is gone, so an oversized MP3 still displaces the outdated one.
    if (mp3.size() > maxBytes_) {
        return;
    }
    bytes_ += mp3.size();
    entries_.push_front({address, version, std::make_shared<const std::string>(std::move(mp3))});
    byAddress_[address] = entries_.begin();
    // The new entry is in front and fits alone, so eviction stops before reaching it.
    while (bytes_ > maxBytes_) {
        removeLocked(std::prev(entries_.end()));
    }
}

void Mp3Cache::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    byAddress_.clear();
    bytes_ = 0;
}

void Mp3Cache::removeLocked(Entries::iterator entry) {
    // The entry's size and address are read before its node is destroyed.
    bytes_ -= entry->mp3->size();
    byAddress_.erase(entry->address);
    entries_.erase(entry);
}

}  // namespace service
