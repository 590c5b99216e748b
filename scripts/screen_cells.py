"""The cells of the screen files that the program writes into itself.

The menus write their spinners and marks, the option screen its X marks,
the level list, the top ten and the statistics their rows and fields, and
every screen but the bulletins has the time left at column 70 of row 23
(RemoteClock). A screen file must leave these cells blank, or the program's
text would land on the art: make_screens.py refuses to draw there, and
check_screens.py checks the shipped files. The positions are the ones the
program uses (src/shell and src/door); tests/e2e/test_screen_cells.py holds
the program to them.

Positions are (column, row) from 1. Each screen file has a list of
(label, cells, required background or None); a background is named as the
terminal emulator pyte names it.
"""


def cells(x1, x2, y):
    """Columns x1 to x2 of row y."""
    return [(x, y) for x in range(x1, x2 + 1)]


def column(x, y1, y2):
    """Rows y1 to y2 of column x."""
    return [(x, y) for y in range(y1, y2 + 1)]


def block(x1, x2, y1, y2):
    """Columns x1 to x2 of rows y1 to y2."""
    return [(x, y) for y in range(y1, y2 + 1) for x in range(x1, x2 + 1)]


CLOCK = cells(70, 77, 23)   # the time left of RemoteClock

# The screens the program shows (the menus, the lists and the pages); the
# bulletin templates QW18.Ans and QW18.Txt are not among them.
SCREENS = ["QW%d.%s" % (n, "ANS" if n in (4, 6, 8) else "Ans") for n in range(1, 18)]

RESERVED = {
    "QW1.Ans": [("caller look-up line", cells(1, 79, 23), None)],
    "QW2.Ans": [("menu items", column(24, 10, 15), None)],
    "QW3.Ans": [
        ("option marks", [(x, y) for y in (8, 12, 16) for x in (17, 28)], None),
        ("menu items", column(43, 16, 20), None),
    ],
    "QW4.ANS": [
        ("list window", block(6, 49, 6, 21), "black"),
        ("scroll marker track", column(52, 7, 20), "white"),
        ("spinner", [(43, 3)], None),
        ("current level", cells(66, 68, 8), None),
    ],
    "QW5.Ans": [("top-ten rows", block(1, 79, 10, 19), None)],
    "QW6.ANS": [("menu items", column(30, 14, 16), None)],
    "QW7.Ans": [
        ("total score", cells(32, 40, 10), None),
        ("levels completed", cells(36, 40, 12), None),
        ("average score", cells(38, 40, 14), None),
        ("kill counts", block(62, 68, 10, 19), None),
    ],
    "QW8.ANS": [("menu items", [(15, 7), (15, 15), (50, 7), (50, 15)], None)],
    "QW19.Ans": [
        ("league name", cells(1, 79, 8), None),
        ("league rows", block(1, 79, 10, 19), None),
    ],
}
# The league's page, shown only on a board that belongs to a league.
LEAGUE_SCREENS = ["QW19.Ans"]
for _name in SCREENS + LEAGUE_SCREENS:
    RESERVED.setdefault(_name, []).append(("time left", CLOCK, None))
del _name
