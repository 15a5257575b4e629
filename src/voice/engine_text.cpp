// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/engine_text.h"

#include <array>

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

// Whether text[at] is a letter (any byte of a multi-byte, Cyrillic one, or a Latin one), not a
// digit, a sign or punctuation.
bool letterAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

struct Respelling {
    std::string_view said;
    std::string_view phonemes;
};

// espeak-ng stresses the genitive «среды» as the plural «сре́ды»; «со среды́» it is, in its own
// phonemes, "[[...]]", which it reads with espeakPHONEMES.
constexpr std::array<Respelling, 2> kRespellings = {{
    {"со среды", "со [[s@-r;id'y]]"},
    {"Со среды", "Со [[s@-r;id'y]]"},
}};

// «к» standing alone joined to the word it governs.
std::string joinPreposition(std::string_view text) {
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
            if (letterAt(text, next)) {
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

std::string respelled(std::string_view text) {
    std::string spoken;
    spoken.reserve(text.size() + 32);
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const Respelling& respelling : kRespellings) {
            const std::size_t end = at + respelling.said.size();
            if (text.substr(at, respelling.said.size()) == respelling.said &&
                (at == 0 || !letterAt(text, at - 1)) && !letterAt(text, end)) {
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

}  // namespace

std::string engineText(Engine engine, std::string_view text) {
    switch (engine) {
        case Engine::Espeak:
            return respelled(joinPreposition(text));
        case Engine::Rhvoice:
            break;
    }
    return std::string(text);
}

}  // namespace voice
