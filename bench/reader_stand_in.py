#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A screen reader's presence on the accessibility bus, as the program sees it: a keystroke
listener registered with AT-SPI's registry, as Orca registers one, that takes no key. Prints
"ready" once registered; stays until its standard input closes.

    reader_stand_in.py
"""

import sys

from gi.repository import Gio, GLib


def main():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), 0, 5000, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    # No object answers at the path: the registry's calls for each key fail at once.
    bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
                  "org.a11y.atspi.DeviceEventController", "RegisterKeystrokeListener",
                  GLib.Variant("(oa(iisi)uu(bbb))",
                               ("/org/brisolt/bench/listener", [], 0, 1, (False, False, False))),
                  None, 0, 5000, None)
    print("ready", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
