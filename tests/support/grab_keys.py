#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Another X client that claims key combinations, as a second program would.

    grab_keys.py COMBO...      e.g. alt+shift+F3 shift+F4

Grabs each combination on the root window (with every Caps Lock / Num Lock variant), prints
"COMBO ok" or "COMBO refused" per line, then holds the grabs until stdin closes or it is killed.
"""
import sys

from Xlib import X, XK, display, error

MODIFIERS = {"shift": X.ShiftMask, "ctrl": X.ControlMask, "alt": X.Mod1Mask, "super": X.Mod4Mask}
LOCKS = (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask)


def main():
    screen = display.Display()
    root = screen.screen().root
    for combo in sys.argv[1:]:
        *names, key = combo.split("+")
        mask = 0
        for name in names:
            mask |= MODIFIERS[name.lower()]
        keycode = screen.keysym_to_keycode(XK.string_to_keysym(key))
        catcher = error.CatchError(error.BadAccess)
        for lock in LOCKS:
            root.grab_key(keycode, mask | lock, False, X.GrabModeAsync, X.GrabModeAsync,
                          onerror=catcher)
        screen.sync()
        print(combo, "refused" if catcher.get_error() else "ok", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
