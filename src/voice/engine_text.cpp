// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/engine_text.h"

namespace voice {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// A byte that ends a word: a blank or ASCII punctuation. Cyrillic letters are two bytes of UTF-8,
// none of them ASCII.
bool endsWord(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (isBlank(c) || (byte < 0x30 && c != '-') || c == ':' || c == ';' ||
                           c == '?' || c == '(' || c == ')');
}

// Whether a word starts at text[at]: a letter, not a digit, a sign or punctuation.
bool wordStarts(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

std::string forEspeak(std::string_view text) {
    // «к», «К» in UTF-8.
    constexpr std::string_view kSmall = "\xd0\xba";
    constexpr std::string_view kCapital = "\xd0\x9a";
    std::string adapted;
    adapted.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        const bool letter = rest.starts_with(kSmall) || rest.starts_with(kCapital);
        const bool alone =
            letter && (at == 0 || endsWord(text[at - 1])) && rest.size() > 2 && isBlank(rest[2]);
        if (alone) {
            std::size_t next = at + 2;
            while (next < text.size() && isBlank(text[next])) {
                ++next;
            }
            if (wordStarts(text, next)) {
                adapted.append(rest.substr(0, 2));
                at = next;
                continue;
            }
        }
        adapted.push_back(text[at]);
        ++at;
    }
    return adapted;
}

}  // namespace

std::string engineText(Engine engine, std::string_view text) {
    switch (engine) {
        case Engine::Espeak:
            return forEspeak(text);
        case Engine::Rhvoice:
            break;
    }
    return std::string(text);
}

}  // namespace voice
