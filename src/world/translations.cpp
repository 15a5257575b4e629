// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/translations.h"

#include "catalogue/error_text.h"
#include "settings/regular_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace world {
namespace {

// Loads a gettext .mo file into a hash map and looks messages up in it. load() reads the whole
// file, takes the byte order from the magic number and walks both string tables through a Reader,
// which checks each offset against the data's size before using it. translate() and has() both go
// through find(), so they agree on what counts as found. load() empties the map first and leaves
// it empty on failure.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::size_t kHeaderSize = 20;
// Debian's largest .mo files are a few MiB; anything far beyond is no message catalogue.
constexpr std::size_t kMaxSize = std::size_t{64} * 1024 * 1024;

// Reverses the four bytes: 0x950412de gives 0xde000000, 0x120000, 0x0400 and 0x95, together
// 0xde120495.
std::uint32_t swapped(std::uint32_t value) {
    return ((value & 0xffU) << 24) | ((value & 0xff00U) << 8) | ((value >> 8) & 0xff00U) |
           (value >> 24);
}

class Reader final {
  public:
    Reader(const std::string& data, bool swap) : data_(data), swap_(swap) {}

    bool word(std::size_t at, std::uint32_t& value) const {
        // Subtracting after the first test can't wrap, while at + 4 could. With 20 bytes, at 16
        // passes with 4 left and at 17 fails with 3.
        if (at > data_.size() || data_.size() - at < 4) {
            return false;
        }
        // memcpy, because the offset comes from the file and need not be aligned for a 32-bit
        // read.
        std::memcpy(&value, data_.data() + at, 4);
        if (swap_) {
            value = swapped(value);
        }
        return true;
    }

    // The string of entry index in the table at offset table; up to its first NUL.
    bool string(std::uint32_t table, std::uint32_t index, std::string& text) const {
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        // Widened before multiplying: in 32 bits, index 0x20000000 times 8 would wrap to 0 and
        // point back at the table's start.
        const std::size_t at = std::size_t{table} + std::size_t{index} * 8;
        if (!word(at, length) || !word(at + 4, offset)) {
            return false;
        }
        if (offset > data_.size() || data_.size() - offset < length) {
            return false;
        }
        text.assign(data_.data() + offset, length);
        // c_str() ends in a NUL of its own, so strlen() stops even when the entry has none. "day",
        // NUL, "days" is 8 bytes long and becomes "day".
        text.resize(std::strlen(text.c_str()));
        return true;
    }

  private:
    // A reference, so the data must outlive the Reader; load() keeps both as locals.
    const std::string& data_;
    bool swap_;
};

}  // namespace

bool Translations::load(const std::string& path, std::string& error) {
    table_.clear();
    std::string data;
    if (!settings::readRegularFile(path, kMaxSize, data)) {
        error = errno == EFBIG ? std::string("слишком большой файл")
                               : catalogue::errorText(errno).toStdString();
        return false;
    }

    std::uint32_t magic = 0;
    // A shorter file leaves magic at 0, which matches neither constant and is refused below.
    if (data.size() >= kHeaderSize) {
        std::memcpy(&magic, data.data(), 4);
    }
    if (magic != kMagic && magic != kSwappedMagic) {
        error = "это не файл переводов gettext (.mo)";
        return false;
    }
    const Reader reader(data, magic == kSwappedMagic);
    std::uint32_t count = 0;
    std::uint32_t originals = 0;
    std::uint32_t translations = 0;
    // The results can be ignored: the header check ensures 20 bytes, and the last word read ends
    // at 16 + 4.
    reader.word(8, count);
    reader.word(12, originals);
    reader.word(16, translations);
    std::string original;
    std::string translation;
    // count is the file's own claim; an overstated one ends the loop at the first entry that lies
    // outside the data.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.string(originals, i, original) ||
            !reader.string(translations, i, translation)) {
            // Drops the entries already stored, so a damaged file doesn't translate in part.
            table_.clear();
            error = "файл переводов повреждён";
            return false;
        }
        // The empty message holds the catalogue's header, and an empty translation is none.
        if (!original.empty() && !translation.empty()) {
            table_.insert_or_assign(original, translation);
        }
    }
    return true;
}

const std::string* Translations::find(const std::string& context,
                                      const std::string& message) const {
    if (!context.empty()) {
        // A message missing under its context falls through to the entry without one.
        const auto found = table_.find(context + '\x04' + message);
        if (found != table_.end()) {
            return &found->second;
        }
    }
    const auto found = table_.find(message);
    return found == table_.end() ? nullptr : &found->second;
}

std::string Translations::translate(const std::string& context, const std::string& message) const {
    const std::string* found = find(context, message);
    return found != nullptr ? *found : message;
}

bool Translations::has(const std::string& context, const std::string& message) const {
    return find(context, message) != nullptr;
}

}  // namespace world
