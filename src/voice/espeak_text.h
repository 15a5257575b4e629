// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The forecast's text as espeak-ng is given it: the few constructions that its Russian reads
// wrongly are written in its own phonemes, "[[...]]", which it reads with espeakPHONEMES. Every
// other engine gets the text as it is. Plain C++: no Qt.
namespace voice {

std::string espeakText(std::string_view text);

}  // namespace voice
