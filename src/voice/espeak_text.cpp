// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/espeak_text.h"

#include <array>

namespace voice {

namespace {

struct Respelling {
    std::string_view said;
    std::string_view phonemes;
};

// espeak-ng stresses the genitive «среды» as the plural «сре́ды»; «со среды́» it is.
constexpr std::array<Respelling, 2> kRespellings = {{
    {"со среды", "со [[s@-r;id'y]]"},
    {"Со среды", "Со [[s@-r;id'y]]"},
}};

bool letterAt(std::string_view text, std::size_t at) {
    // Any byte of a multi-byte (Cyrillic) letter, or a Latin letter.
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

}  // namespace

std::string espeakText(std::string_view text) {
    std::string spoken;
    spoken.reserve(text.size() + 32);
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const Respelling& respelling : kRespellings) {
            const std::size_t end = at + respelling.said.size();
            if (text.substr(at, respelling.said.size()) == respelling.said &&
                (at == 0 || !letterAt(text, at - 1)) &&
                (end == text.size() || !letterAt(text, end))) {
                spoken += respelling.phonemes;
                at = end;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            spoken += text[at++];
        }
    }
    return spoken;
}

}  // namespace voice
