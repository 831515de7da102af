#!/usr/bin/env python3
"""Draws nodewatch's background screen and writes it as assets/kelvaret.ans.

The screen is drawn on an 80x25 grid of (character, attribute) cells with the
places the monitor writes to kept clear, then sent out the way the DOS console
driver reads it: CP437 glyphs, colour and cursor-forward sequences, CR LF line
ends, an end-of-file byte 26 and a SAUCE record.

    tools/make-art.py [OUTPUT]      (default: assets/kelvaret.ans)

Standard library only; run it after changing the art and commit both files.
"""

import pathlib
import struct
import sys

COLUMNS, ROWS = 80, 25

# DOS colours.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN = 8, 9, 10, 11
LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = 12, 13, 14, 15


def attr(fg, bg=BLACK):
    return fg | (bg << 4)


PLAIN = attr(LIGHT_GREY)  # what ESC[0m ESC[2J leaves in every cell

# Where the monitor draws (column, row), counted from 1.
SPINNER = (4, 1)
CLOCK = (70, 1)  # "HH:MM"
PANELS = [(14, 8), (50, 8), (14, 17), (50, 17)]  # caller panel origins of nodes 1-4
KEY_HINT = (31, 24)  # "Press 'q' to quit!"
CONFIRM = (13, 23, 33, 24)  # the quit confirmation window

# Colours of the art.
BAR = attr(WHITE, BLUE)  # the title bar; also what the spinner and clock get
CARD = attr(BLACK, LIGHT_GREY)  # behind the labels and panels
FRAME = attr(BLACK, LIGHT_GREY)  # black reads on any terminal's light grey
NODE_TAB = attr(WHITE, BLUE)
CAPTION = attr(DARK_GREY, LIGHT_GREY)
ROW_HEAD = attr(CYAN)
RULE = attr(DARK_GREY)
SUBTITLE = attr(CYAN)

TITLE = "nodewatch"
SUBTITLE_TEXT = "every line of the board at a glance"


class Canvas:
    def __init__(self):
        self.cells = [[(" ", PLAIN) for _ in range(COLUMNS)] for _ in range(ROWS)]

    def put(self, x, y, text, a):
        for i, ch in enumerate(text):
            if not 1 <= x + i <= COLUMNS or not 1 <= y <= ROWS:
                raise ValueError(f"{text!r} at {x},{y} leaves the screen")
            self.cells[y - 1][x - 1 + i] = (ch, a)

    def fill(self, left, top, right, bottom, a, ch=" "):
        for y in range(top, bottom + 1):
            self.put(left, y, ch * (right - left + 1), a)

    def box(self, left, top, right, bottom, a):
        """A double-line frame."""
        width = right - left - 1
        self.put(left, top, "╔" + "═" * width + "╗", a)
        for y in range(top + 1, bottom):
            self.put(left, y, "║", a)
            self.put(right, y, "║", a)
        self.put(left, bottom, "╚" + "═" * width + "╝", a)


def node_card(c, node, x, y):
    """A light grey card framed around one node's label (row y) and panel
    (rows y+1 to y+3). Nodes 1 and 3 keep columns 14-46 clear, nodes 2 and 4
    columns 50-79, so that 30-character names fit; column 80 of nodes 2 and 4
    is light grey too, with the frame's right edge in it."""
    left = x - 1
    right = 47 if x < 40 else COLUMNS
    top, bottom = y - 2, y + 5
    c.fill(left, top, right, bottom, CARD)
    c.box(left, top, right, bottom, FRAME)
    c.put(left + 2, top, f" Node {node} ", NODE_TAB)
    # The one caption inside the card, on the level and minutes row, between
    # the security level (x+2..x+6) and the minutes (from x+19).
    c.put(x + 10, y + 2, "mins left", CAPTION)


def draw():
    c = Canvas()

    # Title bar; the spinner and the clock appear in it in the bar's colours.
    c.fill(1, 1, COLUMNS, 1, BAR)
    c.put(7, 1, TITLE, BAR)

    # A short line of our own under it, between two rules.
    start = (COLUMNS - len(SUBTITLE_TEXT)) // 2 + 1
    c.put(2, 3, "─" * (start - 4), RULE)
    c.put(start, 3, SUBTITLE_TEXT, SUBTITLE)
    end = start + len(SUBTITLE_TEXT) + 2
    c.put(end, 3, "─" * (COLUMNS - end), RULE)

    for node, (x, y) in enumerate(PANELS, start=1):
        node_card(c, node, x, y)

    # Row headings left of the cards of nodes 1 and 3, for both cards of a row.
    for y in (8, 17):
        for dy, head in enumerate(("status", "caller", "level", "from")):
            c.put(12 - len(head), y + dy, head, ROW_HEAD)
    return c


def check(c):
    """The places the monitor writes to must show what it expects under them."""
    for (x, y) in [SPINNER] + [(CLOCK[0] + i, CLOCK[1]) for i in range(5)]:
        assert c.cells[y - 1][x - 1] == (" ", BAR), (x, y)
    left, top, right, bottom = CONFIRM
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            assert c.cells[y - 1][x - 1] == (" ", PLAIN), (x, y)
    for x in range(KEY_HINT[0], KEY_HINT[0] + 18):
        assert c.cells[KEY_HINT[1] - 1][x - 1] == (" ", PLAIN), (x, KEY_HINT[1])
    assert c.cells[ROWS - 1][COLUMNS - 1] == (" ", PLAIN), "row 25 column 80 would scroll"


def sgr(old, new):
    """A short colour sequence from attribute old to new."""
    parts = []
    if (old & 0x08 and not new & 0x08) or (old & 0x80 and not new & 0x80):
        parts.append("0")
        old = PLAIN
    if new & 0x08 and not old & 0x08:
        parts.append("1")
    if new & 0x80 and not old & 0x80:
        parts.append("5")
    ecma = [0, 4, 2, 6, 1, 5, 3, 7]  # DOS colour to ECMA-48 colour
    if (new & 0x07) != (old & 0x07):
        parts.append(str(30 + ecma[new & 0x07]))
    if (new & 0x70) != (old & 0x70):
        parts.append(str(40 + ecma[(new >> 4) & 0x07]))
    return "\x1b[" + ";".join(parts) + "m" if parts else ""


def encode(c):
    """The screen as the console driver draws it. Blank plain cells are
    skipped with cursor-forward or CR LF; a row that fills column 80 wraps by
    itself. Nothing goes after the last drawn cell but the final colours."""
    out = ["\x1b[0m\x1b[2J"]
    cur = PLAIN
    cx, cy = 1, 1
    for y in range(1, ROWS + 1):
        for x in range(1, COLUMNS + 1):
            ch, a = c.cells[y - 1][x - 1]
            if (ch, a) == (" ", PLAIN):
                continue
            assert (x, y) != (COLUMNS, ROWS), "writing row 25 column 80 scrolls the screen"
            if cy < y:
                out.append("\r\n" * (y - cy))
                cx, cy = 1, y
            if cx < x:
                out.append(f"\x1b[{x - cx}C" if x - cx > 1 else "\x1b[C")
                cx = x
            out.append(sgr(cur, a))
            cur = a
            out.append(ch)
            cx += 1
            if cx > COLUMNS:  # the driver wraps at once
                cx, cy = 1, cy + 1
    # Leave standard output in the title bar's colours for the spinner and clock.
    out.append(sgr(cur, BAR))
    return "".join(out).encode("cp437")


def sauce(size):
    record = b"SAUCE00"
    record += b"nodewatch background screen".ljust(35)
    record += b"nodewatch".ljust(20)  # author
    record += b"nodewatch".ljust(20)  # group
    record += b"20261222"
    # File size, data type 1 and file type 1 (ANSI), width, lines, two unused
    # numbers, no comment lines, no flags (the blink bit blinks).
    record += struct.pack("<IBBHHHHBB", size, 1, 1, COLUMNS, ROWS, 0, 0, 0, 0)
    record += b"IBM VGA".ljust(22, b"\0")
    assert len(record) == 128
    return record


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "assets" / "kelvaret.ans"
    canvas = draw()
    check(canvas)
    art = encode(canvas)
    target.write_bytes(art + b"\x1a" + sauce(len(art)))
    print(f"{target}: {len(art)} bytes of art")


if __name__ == "__main__":
    main()
