// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_map>

namespace world {

// The translations of a gettext message catalogue (.mo file), read whole: the format is a header,
// a table of original strings and a table of translations, each entry a 32-bit length and
// offset, in the byte order that the magic number 0x950412de shows. A message with a context is
// stored as context, byte 4, message. Plural forms keep their first form only.
class Translations final {
  public:
    // False, with the reason in error, when the file can't be read or is no .mo file; then
    // nothing is translated.
    bool load(const std::string& path, std::string& error);
    // The translation, or the message itself when there is none.
    std::string translate(const std::string& context, const std::string& message) const;
    bool has(const std::string& context, const std::string& message) const;
    std::size_t size() const { return table_.size(); }

  private:
    const std::string* find(const std::string& context, const std::string& message) const;

    std::unordered_map<std::string, std::string> table_;
};

}  // namespace world
