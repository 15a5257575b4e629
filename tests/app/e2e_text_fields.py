#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader gets from the program's text fields (the main window's search field and
the add-place dialog's name field) and from the help page, asked over AT-SPI as Orca asks: the character, word, sentence
and line at, before and after every offset of a few texts, the end included, the attribute run
there, and where each character is drawn. Every call goes straight over the accessibility bus and
must answer within CALL_TIMEOUT s: a field that never answers fails the test instead of hanging it.

    e2e_text_fields.py BINARY_DIR
"""

import os
import subprocess
import sys
import tempfile

import pyatspi
from gi.repository import Gio, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_tree import application, wait_for, walk  # noqa: E402
from program_end import close_and_wait  # noqa: E402

CALL_TIMEOUT = 2
# AT-SPI's boundary types.
CHAR, WORD_START, WORD_END, SENTENCE_START, SENTENCE_END, LINE_START, LINE_END = range(7)
SEARCH = "Поиск населённого пункта"
NAME = "Название населённого пункта:"
GREETING = "Привет, мир! Как дела?"
TEXTS = ["Тверь", "Абырвалг", GREETING, "", "Москва Moscow"]
# (text, call, offset, boundary, the piece and where it is). Offset -1 is the end of the text.
EXPECTED = [
    ("Тверь", "At", 5, WORD_START, ("Тверь", 0, 5)),
    ("Тверь", "At", 5, WORD_END, ("Тверь", 0, 5)),
    ("Тверь", "At", -1, WORD_START, ("Тверь", 0, 5)),
    ("Тверь", "At", 2, WORD_START, ("Тверь", 0, 5)),
    ("Тверь", "At", 5, CHAR, ("", 5, 5)),
    ("Тверь", "Before", 5, CHAR, ("ь", 4, 5)),
    ("Тверь", "After", 5, WORD_START, ("", 5, 5)),
    ("Тверь", "Before", 0, WORD_START, ("", 0, 0)),
    ("Тверь", "At", 5, SENTENCE_START, ("Тверь", 0, 5)),
    ("Тверь", "At", 5, LINE_START, ("Тверь", 0, 5)),
    ("Абырвалг", "At", 8, WORD_START, ("Абырвалг", 0, 8)),
    ("Абырвалг", "At", 7, CHAR, ("г", 7, 8)),
    (GREETING, "At", 8, WORD_START, ("мир", 8, 11)),
    (GREETING, "At", 6, WORD_START, (", ", 6, 8)),
    (GREETING, "After", 0, WORD_START, (", ", 6, 8)),
    (GREETING, "Before", 8, WORD_START, (", ", 6, 8)),
    (GREETING, "At", 22, WORD_START, ("?", 21, 22)),
    (GREETING, "Before", 22, WORD_START, ("дела", 17, 21)),
    (GREETING, "At", 0, SENTENCE_START, ("Привет, мир! ", 0, 13)),
    (GREETING, "At", 22, SENTENCE_END, ("Как дела?", 13, 22)),
    (GREETING, "After", 3, SENTENCE_START, ("Как дела?", 13, 22)),
    (GREETING, "At", 22, LINE_END, (GREETING, 0, 22)),
    (GREETING, "Before", 22, LINE_START, ("", 0, 0)),
    ("Москва Moscow", "At", 13, WORD_START, ("Moscow", 7, 13)),
    ("Москва Moscow", "At", 6, WORD_END, (" ", 6, 7)),
    ("Москва Moscow", "At", 0, WORD_START, ("Москва", 0, 6)),
    ("", "At", 0, WORD_START, ("", 0, 0)),
    ("", "At", 0, CHAR, ("", 0, 0)),
    ("", "Before", 0, LINE_START, ("", 0, 0)),
]


class Failure(Exception):
    pass


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


class Field:
    """A text field's AT-SPI interfaces, called with a bound on each call."""

    def __init__(self, bus, node):
        self.bus = bus
        self.owner, self.path = node.app.bus_name, node.path

    def call(self, interface, method, signature, args, reply):
        try:
            return self.bus.call_sync(
                self.owner, self.path, "org.a11y.atspi." + interface, method,
                GLib.Variant(signature, args) if args is not None else None, GLib.VariantType(reply),
                Gio.DBusCallFlags.NO_AUTO_START, CALL_TIMEOUT * 1000, None).unpack()
        except GLib.Error as error:
            raise Failure(f"{method}{args}: {error.message}") from None

    def text(self, call, offset, boundary):
        return self.call("Text", f"GetText{call}Offset", "(iu)", (offset, boundary), "(sii)")

    def set_text(self, text):
        self.call("EditableText", "SetTextContents", "(s)", (text,), "(b)")
        shown = self.call("Text", "GetText", "(ii)", (0, -1), "(s)")[0]
        if shown != text:
            raise Failure(f"set to {text!r}, the field holds {shown!r}")


def check_pieces(field, text):
    """Every call at every offset answers a piece of the text that fits around the offset."""
    length = len(text)
    for offset in range(length + 1):
        for boundary in range(7):
            at = field.text("At", offset, boundary)
            before = field.text("Before", offset, boundary)
            after = field.text("After", offset, boundary)
            where = f"{text!r} at {offset}, boundary {boundary}"
            for name, (piece, start, end) in (("at", at), ("before", before), ("after", after)):
                if not 0 <= start <= end <= length or piece != text[start:end]:
                    raise Failure(f"{where}: {name} gave {piece!r} ({start}-{end})")
            piece, start, end = at
            if boundary == CHAR and offset < length and (start, end) != (offset, offset + 1):
                raise Failure(f"{where}: the character is {piece!r} ({start}-{end})")
            if boundary != CHAR and length and not (start <= offset <= end and start < end):
                raise Failure(f"{where}: the piece {piece!r} ({start}-{end}) is not there")
            if before[1] < before[2] and before[2] != start:
                raise Failure(f"{where}: before {before} does not end where {at} begins")
            if after[1] < after[2] and after[1] != end:
                raise Failure(f"{where}: after {after} does not begin where {at} ends")
        for method, signature, args in (("GetAttributeRun", "(ib)", (offset, False)),
                                        ("GetAttributes", "(i)", (offset,))):
            _, start, end = field.call("Text", method, signature, args, "(a{ss}ii)")
            if (start, end) != (0, length):
                raise Failure(f"{text!r} at {offset}: {method} gave the run {start}-{end}")
        field.call("Text", "GetCharacterAtOffset", "(i)", (offset,), "(i)")


def check_expected(field, text):
    for wanted_text, call, offset, boundary, wanted in EXPECTED:
        if wanted_text == text and field.text(call, offset, boundary) != wanted:
            raise Failure(f"{text!r}: {call} {offset}, boundary {boundary}: "
                          f"{field.text(call, offset, boundary)}, wanted {wanted}")
    # Offset -2 stands for the caret.
    if len(text) > 2:
        field.call("Text", "SetCaretOffset", "(i)", (2,), "(b)")
        caret = field.text("At", -2, WORD_START)
        if caret != field.text("At", 2, WORD_START):
            raise Failure(f"{text!r}: the word at the caret is {caret}")


def check_places(field, text):
    """Each character in view is drawn left of the next, and its place leads back to it."""
    x, _, width, _ = field.call("Component", "GetExtents", "(u)", (0,), "((iiii))")[0]
    left = None
    for offset in range(len(text)):
        cx, cy, cw, ch = field.call("Text", "GetCharacterExtents", "(iu)", (offset, 0), "(iiii)")
        if cw <= 0 or ch <= 0 or (left is not None and cx < left):
            raise Failure(f"{text!r}: character {offset} drawn at {(cx, cy, cw, ch)}, "
                          f"the one before at {left}")
        left = cx
        if x <= cx and cx + cw <= x + width:
            point = (cx + cw // 4, cy + ch // 2, 0)
            found = field.call("Text", "GetOffsetAtPoint", "(iiu)", point, "(i)")[0]
            if found != offset:
                raise Failure(f"{text!r}: the place of character {offset} leads to {found}")


def check_field(bus, what, node):
    wait_for(f"{what} focused", lambda: node.getState().contains(pyatspi.STATE_FOCUSED))
    for state in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE):
        if not node.getState().contains(state):
            raise Failure(f"{what} lacks {state}")
    field = Field(bus, node)
    try:
        for text in TEXTS:
            field.set_text(text)
            check_pieces(field, text)
            check_expected(field, text)
            check_places(field, text)
    except Failure as failure:
        raise Failure(f"{what}: {failure}") from None
    print(f"PASS: {what}")


def check_page(bus, node):
    """The help page answers at its end and at offsets across it, where Qt's own helper hung."""
    page = Field(bus, node)
    text = page.call("Text", "GetText", "(ii)", (0, -1), "(s)")[0]
    length = len(text)
    if length < 1000:
        raise Failure(f"the help page holds {length} characters")
    for offset in list(range(0, length, 997)) + list(range(length - 12, length + 1)):
        for boundary in (CHAR, WORD_START, WORD_END, SENTENCE_START, SENTENCE_END):
            for call in ("At", "Before", "After"):
                piece, start, end = page.text(call, offset, boundary)
                if not 0 <= start <= end <= length or piece != text[start:end]:
                    raise Failure(f"the help page at {offset}, boundary {boundary}: {call} gave "
                                  f"{piece!r} ({start}-{end})")
    print("PASS: the help page")


def text_field(app, name):
    return next((n for n in walk(app) if n.getRoleName() == "text" and n.name == name
                 and n.getState().contains(pyatspi.STATE_SHOWING)), None)


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "data", "Россия"))
        with open(os.path.join(folder, "data", "Россия", "Тверь.m3u"), "w") as f:
            f.write("http://127.0.0.1:1/x_0.mp3\n")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = subprocess.Popen([os.path.join(binary, "brisolt")], cwd=folder, env=env)
        try:
            bus = accessibility_bus()
            app = wait_for("the program on the accessibility bus", application)
            search = wait_for("the search field", lambda: text_field(app, SEARCH))
            # From the country list, where the focus is at start, past the localities.
            subprocess.run(["xdotool", "key", "Tab", "Tab"], check=True, timeout=10)
            check_field(bus, "the search field", search)
            subprocess.run(["xdotool", "key", "ctrl+n"], check=True, timeout=10)
            name = wait_for("the add-place dialog", lambda: text_field(app, NAME))
            check_field(bus, "the add-place dialog's name field", name)
            subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
            wait_for("the dialog closed", lambda: text_field(app, NAME) is None)
            subprocess.run(["xdotool", "key", "F1"], check=True, timeout=10)
            page = wait_for("the help page", lambda: next(
                (n for n in walk(app) if n.getRoleName() == "document frame"
                 and n.getState().contains(pyatspi.STATE_SHOWING)), None))
            check_page(bus, page)
            subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
            ended = close_and_wait(program)
            if ended:
                failures.append(f"closed: {ended}")
        except Failure as failure:
            # A field that stopped answering holds the program: nothing more can be asked.
            failures.append(str(failure))
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=10)
    if failures:
        sys.exit("FAIL:\n" + "\n".join(failures))
    print("PASS: every text field answered at every offset")


if __name__ == "__main__":
    main()
