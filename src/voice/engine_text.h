// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The composed Russian text as each speech engine needs it written to say it right. Plain C++.
namespace voice {

enum class Engine {
    Espeak,   // espeak-ng's Russian voice
    Rhvoice,  // RHVoice's Russian voices
};

// text, adapted where the engine reads a construction otherwise than a Russian reader does.
// espeak-ng names a preposition «к» standing alone as its letter («ка интернету»), so it is
// joined to the word it governs, and stresses «со среды» as the plural, which is written in its
// own phonemes ("[[...]]", read with espeakPHONEMES); RHVoice reads both right, and takes the
// text as it is.
std::string engineText(Engine engine, std::string_view text);

}  // namespace voice
