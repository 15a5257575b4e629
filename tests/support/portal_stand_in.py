#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts,
version 1) on the session bus, where no real portal can run: it answers through Request objects
and Sessions as the portal's documentation describes, and binds what it is asked to bind.

    portal_stand_in.py [--no-interface] [--silent] [--decline] [--refuse ID]... [--bind-at-create]

  --no-interface    the portal's object without the GlobalShortcuts interface
  --silent          CreateSession is never answered
  --decline         BindShortcuts is answered as declined by the user
  --refuse ID       BindShortcuts leaves the shortcut ID out, as taken by another program
  --bind-at-create  as KDE Plasma 5.27: CreateSession binds the shortcuts in its options

Orders on standard input, one a line: "activate ID", "close" (the portal closes the session).
What the program asked is printed as JSON, one object a line: {"event": "ready"} first, then
"create-session", "bind", "list" and "closed". It ends when its input closes.
"""

import argparse
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"


def say(event, **fields):
    print(json.dumps({"event": event, **fields}, ensure_ascii=False), flush=True)


def plain(value):
    """D-Bus values as JSON."""
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Struct):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


def element(sender):
    return sender[1:].replace(".", "_")


def shortcut_list(shortcuts):
    return dbus.Array(
        [dbus.Struct((sid, dbus.Dictionary(props, signature="sv")), signature=None)
         for sid, props in shortcuts],
        signature="(sa{sv})")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.closed = False

    @dbus.service.method(REQUEST)
    def Close(self):
        self.closed = True
        say("request-closed", path=self.__dbus_object_path__)
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    def answer(self, response, results):
        """Answers once the method's own reply has gone out."""
        def emit():
            if not self.closed:
                self.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
                self.remove_from_connection()
            return False
        GLib.idle_add(emit)


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.shortcuts = []

    @dbus.service.method(SESSION)
    def Close(self):
        say("session-closed-by-client", session=self.__dbus_object_path__)
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class PortalWithout(dbus.service.Object):
    """The portal's object as a desktop without global shortcuts has it."""

    has_shortcuts = False

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == SHORTCUTS and self.has_shortcuts and prop == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException(
            f"No such interface '{interface}'", name="org.freedesktop.DBus.Error.InvalidArgs")


class Portal(PortalWithout):
    has_shortcuts = True

    def __init__(self, bus, args):
        super().__init__(bus, PATH)
        self.bus = bus
        self.args = args
        self.sessions = {}

    def request(self, sender, options):
        token = str(options.get("handle_token", "t%d" % id(options)))
        return Request(self.bus, f"{PATH}/request/{element(sender)}/{token}")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        say("create-session", options=plain(options))
        request = self.request(sender, options)
        if self.args.silent:
            return request.__dbus_object_path__
        token = str(options.get("session_handle_token", "s"))
        path = f"{PATH}/session/{element(sender)}/{token}"
        session = Session(self.bus, path)
        self.sessions[path] = session
        results = {"session_handle": dbus.String(path)}
        if self.args.bind_at_create and "shortcuts" in options:
            session.shortcuts = [
                (str(sid), {"description": str(p["description"]),
                            "trigger_description": str(p.get("preferred_trigger", ""))})
                for sid, p in options["shortcuts"]]
            results["shortcuts"] = shortcut_list(session.shortcuts)
        request.answer(0, results)
        return request.__dbus_object_path__

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None):
        say("bind", session=str(session_handle), shortcuts=plain(shortcuts),
            parent_window=str(parent_window))
        request = self.request(sender, options)
        session = self.sessions.get(str(session_handle))
        if session is None:
            request.answer(2, {})
        elif self.args.decline:
            request.answer(1, {})
        else:
            session.shortcuts = [
                (str(sid), {"description": str(p["description"]),
                            "trigger_description": str(p.get("preferred_trigger", ""))})
                for sid, p in shortcuts if str(sid) not in self.args.refuse]
            request.answer(0, {"shortcuts": shortcut_list(session.shortcuts)})
        return request.__dbus_object_path__

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def ListShortcuts(self, session_handle, options, sender=None):
        say("list", session=str(session_handle))
        request = self.request(sender, options)
        session = self.sessions.get(str(session_handle))
        request.answer(0 if session else 2,
                       {"shortcuts": shortcut_list(session.shortcuts)} if session else {})
        return request.__dbus_object_path__

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    def order(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "activate" and len(words) == 2:
            for path in list(self.sessions):
                stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
                none = dbus.Dictionary({}, signature="sv")
                self.Activated(dbus.ObjectPath(path), words[1], stamp, none)
                self.Deactivated(dbus.ObjectPath(path), words[1], stamp, none)
            say("activated", id=words[1])
        elif words[0] == "close":
            for path, session in list(self.sessions.items()):
                session.Closed(dbus.Dictionary({}, signature="sv"))
                session.remove_from_connection()
                del self.sessions[path]
                say("closed", session=path)
        else:
            say("unknown-order", line=line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-interface", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--decline", action="store_true")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--bind-at-create", action="store_true")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    portal = PortalWithout(bus, PATH) if args.no_interface else Portal(bus, args)
    loop = GLib.MainLoop()
    pending = b""

    def on_input(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096)
        if not data:
            loop.quit()
            return False
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            if isinstance(portal, Portal):
                portal.order(line.decode())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_input)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
