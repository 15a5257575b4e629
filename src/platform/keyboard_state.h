// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Whether one of the keys that screen readers take as their own modifier (Insert, keypad Insert,
// Caps Lock) is held down now. False where the session can't tell (not on X11).
bool screenReaderModifierHeld();

}  // namespace platform
