#!/usr/bin/env python3
"""Builds the operator's default screen files in data/.

    make_screens.py [OUT_DIR]

The title screen, the menus and the information pages ("QW1.Ans" to
"QW17.Ans") and the score bulletin templates ("QW18.Ans", "QW18.Txt") are
drawn here in code, so that they can be changed and made again; the files
in data/ are what this script writes. scripts/check_screens.py checks them.

The drawing and the encoding are in screen_canvas.py, the big letters in
screen_font.py; the cells the program writes into itself, which every
screen leaves blank, in screen_cells.py. Each screen is drawn on a canvas
that has those cells reserved before anything else is drawn.
"""

import os
import sys

sys.dont_write_bytecode = True  # no compiled modules left in the source tree

import screen_cells  # noqa: E402
from screen_canvas import (BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, WHITE,  # noqa: E402
                           COLS, Canvas)
from screen_font import BIG, SMALL  # noqa: E402


# -- common pieces ----------------------------------------------------------

PRESETS = {
    # The play screen's own cell colours, so the pages show what the map shows.
    "wall": (WHITE, BLUE, True),
    "ladder": (BROWN, BLACK, False),
    "spikes": (RED, BLACK, True),
    "health": (WHITE, RED, True),
    "ammo": (BROWN, BLACK, True),
    "goal": (WHITE, BLACK, True),
    "bonus": (BROWN, BLACK, True),
    "p1": (BROWN, BLACK, True),
    "p2": (RED, BLACK, True),
    "p3": (GREEN, BLACK, True),
    "p4": (BLUE, BLACK, True),
    "p5": (MAGENTA, BLACK, True),
    "panel": (BLACK, WHITE, False),
    "key": (BLACK, CYAN, False),
    "shot": (RED, BLACK, True),
    "hit": (RED, BLACK, True),
}


def new_canvas(name=None):
    """A canvas for the screen file `name`, with the cells the program
    writes into already reserved."""
    c = Canvas(PRESETS)
    for label, where, _ in screen_cells.RESERVED.get(name, []):
        for x, y in where:
            c.reserve(x, y, 1, label)
    return c


def gold(row):
    """Letter colours from the top: bright yellow, then brown, then red."""
    if row < 4:
        return (BROWN, True)
    if row < 7:
        return (BROWN, False)
    return (RED, False)


def ice(row):
    if row < 2:
        return (WHITE, True)
    if row < 4:
        return (CYAN, True)
    return (CYAN, False)


def centered_word(c, y, s, font, colours, shadow=(BLUE, False), x1=1, x2=COLS):
    width = c.word_width(s, font)
    x = x1 + (x2 - x1 + 1 - width) // 2
    return c.word(x, y, s, font, colours, shadow=shadow)


def clock_label(c):
    """Row 23: the label of the time left that the program draws at 70-77.

    The time is drawn in the colour last set: the menus' spinner leaves grey
    on white, and the pages end in black on white, so half blocks on either
    side round it off."""
    c.text(58, 23, "Time left", CYAN, BLACK, False)
    c.put(69, 23, "▐", WHITE, BLACK, False)
    c.put(78, 23, "▌", WHITE, BLACK, False)


def any_key(c, text="Press any key"):
    c.put(2, 23, "»", CYAN, BLACK, True)
    c.text(4, 23, text, WHITE, BLACK, True)


def figure(c, x, y, fg=WHITE, bold=True):
    """The player's figure standing, its head at (x, y)."""
    c.put(x, y, "O", fg, BLACK, bold)
    c.text(x - 1, y + 1, "/│\\", fg, BLACK, bold)
    c.text(x - 1, y + 2, "/ \\", fg, BLACK, bold)


def ladder(c, x, y1, y2):
    for y in range(y1, y2 + 1):
        c.text(x, y, "╟─╢", BROWN, BLACK, False)


def wall(c, x1, x2, y, ch="═"):
    c.hline(x1, x2, y, ch, WHITE, BLUE, True)


# -- the screens ---------------------------------------------------------------

def critter(c, x, y, fg=MAGENTA):
    """A critter of our own drawing; the real ones come with the maps."""
    c.text(x, y, "▄█▄", fg, BLACK, True)
    c.text(x, y + 1, "▀ ▀", fg, BLACK, False)


def title_screen(c):
    c.box(1, 1, 79, 22, "double", BLUE, BLACK, True)
    c.hline(2, 78, 2, "░", BLUE, BLACK, False)
    centered_word(c, 4, "QUABBLER", BIG, gold)
    c.center(11, "a door game of ladders, critters and portals", CYAN, BLACK, True)
    c.rule(14, 66, 12, BLUE, BLACK, False)
    # A strip of a map, in the play screen's own colours.
    y0 = 13
    c.text(39, y0 + 1, "¢ ¢ ¢", BROWN, BLACK, True)
    c.put(67, y0 + 1, "Ω", WHITE, BLACK, True)
    ladder(c, 27, y0 + 2, y0 + 5)
    wall(c, 30, 50, y0 + 2)
    ladder(c, 57, y0 + 2, y0 + 5)
    wall(c, 60, 72, y0 + 2)
    figure(c, 11, y0 + 3)
    c.put(17, y0 + 5, "∩", BROWN, BLACK, True)
    c.put(41, y0 + 5, "+", WHITE, RED, True)
    critter(c, 45, y0 + 4)
    wall(c, 6, 35, y0 + 6)
    c.text(36, y0 + 6, "^^^^", RED, BLACK, True)
    wall(c, 40, 48, y0 + 6)
    c.hline(49, 53, y0 + 6, "─", WHITE, BLUE, True)
    wall(c, 54, 74, y0 + 6)
    c.put(70, y0 + 5, "Ω", GREEN, BLACK, True)
    c.hline(2, 78, 21, "░", BLUE, BLACK, False)
    c.center(21, " Quabbler 1.11 ", WHITE, BLACK, False)
    c.finish(1, 23)


MAIN_ITEMS = [
    ("P", "Play", "your current level"),
    ("I", "Instructions", "keys and objects"),
    ("C", "Choose level", "where Play starts"),
    ("H", "High scores", "top ten, your stats"),
    ("O", "Options", "messages, pacing"),
    ("Q", "Quit", "back to the board"),
]


def main_menu(c):
    centered_word(c, 1, "QUABBLER", BIG, gold)
    c.box(18, 8, 62, 17, "double", CYAN, BLACK, False, title="Main Menu",
          title_style=(WHITE, BLACK, True))
    for i, (key, name, what) in enumerate(MAIN_ITEMS):
        assert 42 + len(what) <= 61, "a main menu description runs into the box: " + what
        y = 10 + i
        c.put(26, y, key, BROWN, BLACK, True)
        c.text(28, y, name, WHITE, BLACK, True)
        c.text(42, y, what, CYAN, BLACK, False)
    # On the left a ladder with the figure climbing; on the right the goal.
    ladder(c, 8, 9, 17)
    c.text(9, 11, "O/", WHITE, BLACK, True)
    c.text(8, 12, "/│", WHITE, BLACK, True)
    c.text(9, 13, "|\\", WHITE, BLACK, True)
    wall(c, 2, 16, 18)
    c.text(68, 11, "¢ ¢", BROWN, BLACK, True)
    c.put(74, 11, "Ω", WHITE, BLACK, True)
    wall(c, 66, 77, 12)
    critter(c, 70, 16)
    wall(c, 64, 78, 18)
    c.center(20, "Move with 8 and 2, then press Enter,", WHITE, BLACK, False)
    c.center(21, "or press the letter of an item.", WHITE, BLACK, False)
    c.rule(1, 79, 22, BLUE, BLACK, True)
    clock_label(c)
    c.finish(1, 23, BLACK, WHITE, False)


def options_screen(c):
    c.word(3, 1, "OPTIONS", SMALL, ice)
    c.text(50, 2, "Your settings for the game.", WHITE, BLACK, True)
    c.text(50, 3, "Switch them here, then Accept.", CYAN, BLACK, False)
    c.rule(1, 79, 5, BLUE, BLACK, True)
    options = [
        (7, "S", "Spare setting", ("On", "Off"),
         ["Kept in your record; it changes", "nothing in the game."]),
        (11, "M", "Game messages", ("Show", "Hide"),
         ["Short notes such as Ouch! and", "Bonus! along the bottom line."]),
        (15, "T", "Line pacing", ("Off", "On"),
         ["On: for slow lines, play waits", "until its output has reached you."]),
    ]
    for y, key, name, (left, right), notes in options:
        c.put(3, y, key, BROWN, BLACK, True)
        x = c.text(5, y, name, WHITE, BLACK, True)
        c.hline(x + 1, 38, y, "─", BLUE, BLACK, False)
        c.text(16, y + 1, "[", CYAN, BLACK, False)
        c.text(18, y + 1, "]", CYAN, BLACK, False)
        c.text(20, y + 1, left, WHITE, BLACK, False)
        c.text(27, y + 1, "[", CYAN, BLACK, False)
        c.text(29, y + 1, "]", CYAN, BLACK, False)
        c.text(31, y + 1, right, WHITE, BLACK, False)
        for i, note in enumerate(notes):
            c.text(6, y + 2 + i, note, CYAN, BLACK, False)
    c.rich(3, 20, "{Y}S{.}, {Y}M{.} and {Y}T{.} switch a setting at once;", CYAN)
    c.rich(3, 21, "the {R}X{.} marks its choice.", CYAN)
    c.box(40, 7, 78, 12, "single", BLUE, BLACK, True)
    c.text(42, 8, "Changes are made on a copy:", WHITE, BLACK, False)
    c.rich(42, 9, "{Y}A{.}ccept saves them, {Y}E{.}xit drops them.", WHITE)
    c.rich(42, 11, "{W}8{.} and {W}2{.} move, {W}Enter{.} picks.", CYAN)
    c.box(40, 14, 78, 22, "double", CYAN, BLACK, False, title="Options Menu",
          title_style=(WHITE, BLACK, True))
    items = [("S", "Switch the spare setting"), ("M", "Switch game messages"),
             ("T", "Switch line pacing"), ("A", "Accept and save"),
             ("E", "Exit without saving")]
    for i, (key, what) in enumerate(items):
        c.put(45, 16 + i, key, BROWN, BLACK, True)
        c.text(47, 16 + i, what, WHITE, BLACK, True)
    c.finish(1, 23)


def level_select(c):
    c.word(3, 1, "LEVELS", SMALL, ice)
    c.box(41, 2, 45, 4, "single", WHITE, BLACK, False)
    c.text(48, 2, "Choose the level Play starts.", WHITE, BLACK, True)
    c.rich(48, 3, "{W}8{.} and {W}2{.} move the bar,", CYAN)
    c.rich(48, 4, "{W}Enter{.} chooses, {W}Esc{.} goes back.", CYAN)
    c.box(5, 5, 50, 22, "double", BLUE, BLACK, True)
    # The scroll track: the program erases the marker with blanks on white.
    c.put(52, 6, "▄", WHITE, BLACK, False)
    for y in range(7, 21):
        c.put(52, y, " ", WHITE, WHITE, False)
    c.put(52, 21, "▀", WHITE, BLACK, False)
    c.box(55, 5, 78, 22, "single", BLUE, BLACK, True)
    c.center(6, "Your level", WHITE, BLACK, True, 56, 77)
    c.text(57, 8, "Current", CYAN, BLACK, False)
    c.put(65, 8, "▐", WHITE, BLACK, False)
    c.put(69, 8, "▌", WHITE, BLACK, False)
    c.hline(56, 77, 10, "─", BLUE, BLACK, False)
    c.rich(57, 11, "{W}Bright{.}  open", CYAN)
    c.rich(57, 12, "{w}Dim{.}     locked", CYAN)
    c.text(57, 13, " > 001 ", WHITE, RED, True)
    c.text(64, 13, " the bar", CYAN, BLACK, False)
    notes = ["Locked levels open", "as your progress", "grows: completing", "a level can raise it.",
             "", "Enter on a locked", "level rings a bell."]
    for i, note in enumerate(notes):
        c.text(57, 15 + i, note, CYAN, BLACK, False)
    clock_label(c)
    c.finish(1, 23, BLACK, WHITE, False)


def top_ten(c):
    centered_word(c, 1, "TOP TEN", BIG, gold)
    c.center(8, "The best total scores of all callers", CYAN, BLACK, True)
    c.fill(1, 9, 79, 9, " ", WHITE, BLUE)
    c.text(1, 9, " #", WHITE, BLUE, True)
    c.text(10, 9, "Score", WHITE, BLUE, True)
    c.text(16, 9, "Name", WHITE, BLUE, True)
    c.hline(1, 79, 20, "▀", BLUE, BLACK, False)
    c.center(21, "A total adds up the bonuses of every level completed.", WHITE, BLACK, False)
    any_key(c)
    c.finish(1, 23)


def trophy(c, x, y):
    cup = [" ▄▄▄▄▄▄▄ ",
           "▐███████▌",
           " ▀█████▀ ",
           "   ▀█▀   ",
           "    █    ",
           "  ▄███▄  ",
           " ▀▀▀▀▀▀▀ "]
    for i, line in enumerate(cup):
        for j, ch in enumerate(line):
            if ch != " ":
                c.put(x + j, y + i, ch, BROWN, BLACK, i < 3)


def score_menu(c):
    centered_word(c, 2, "SCORES", BIG, gold)
    c.box(24, 12, 56, 18, "double", CYAN, BLACK, False, title="Scores Menu",
          title_style=(WHITE, BLACK, True))
    for i, (key, what) in enumerate([("S", "The top ten"), ("Y", "Your statistics"),
                                     ("E", "Exit to the main menu")]):
        c.put(32, 14 + i, key, BROWN, BLACK, True)
        c.text(34, 14 + i, what, WHITE, BLACK, True)
    for x in (8, 64):
        trophy(c, x, 11)
    c.center(9, "Where do you stand among the callers of this board?", CYAN, BLACK, False)
    c.center(20, "Move with 8 and 2, then press Enter,", WHITE, BLACK, False)
    c.center(21, "or press S, Y or E.  Esc goes back as well.", WHITE, BLACK, False)
    c.finish(1, 23)


# The ten critter kinds, in the order of the caller's kill counts: each is
# one creature on every map (maps/README.md), shown by a row of its picture
# in its colours and its name.
CREATURES = [
    ("~o'", BROWN, False, "Rat"),
    ("^v^", MAGENTA, True, "Bat"),
    ("(_)", MAGENTA, True, "Blob"),
    ("~~~", GREEN, True, "Snake"),
    ("/#\\", RED, True, "Guard"),
    ("[+]", WHITE, True, "Knight"),
    ("[=]", BROWN, True, "Mummy"),
    ("{@}", CYAN, True, "Scarab"),
    ("(oo)", WHITE, True, "Spider"),
    ("o o", WHITE, True, "Ghost"),
]


def statistics(c):
    c.word(3, 1, "STATS", BIG, gold, shadow=(BLUE, False))
    c.text(46, 2, "Your statistics,", WHITE, BLACK, True)
    c.text(46, 3, "as kept in your record.", CYAN, BLACK, False)
    c.box(2, 8, 44, 20, "single", BLUE, BLACK, True, title="Scores", title_style=(WHITE, BLACK, True))
    # Each field is framed by brackets around the columns the program fills.
    rows = [(10, "Total score", 31), (12, "Levels completed", 35), (14, "Average per level", 37)]
    for y, label, bracket in rows:
        x = c.text(5, y, label, WHITE, BLACK, False)
        c.hline(x + 1, bracket - 2, y, "·", BLUE, BLACK, True)
        c.put(bracket, y, "[", BLUE, BLACK, True)
        c.put(41, y, "]", BLUE, BLACK, True)
    c.text(5, 16, "Scores count the bonuses taken", CYAN, BLACK, False)
    c.text(5, 17, "in the levels you completed.", CYAN, BLACK, False)
    c.text(5, 18, "Average: total / levels.", CYAN, BLACK, False)
    c.box(46, 8, 78, 21, "single", BLUE, BLACK, True, title="Critters shot",
          title_style=(WHITE, BLACK, True))
    for i, (look, fg, bold, name) in enumerate(CREATURES, start=1):
        y = 9 + i
        c.text(48, y, look, fg, BLACK, bold)
        x = c.text(53, y, name, WHITE, BLACK, False)
        c.hline(x + 1, 59, y, "·", BLUE, BLACK, True)
        c.put(61, y, "[", BLUE, BLACK, True)
        c.put(69, y, "]", BLUE, BLACK, True)
    any_key(c)
    c.finish(1, 23)


INSTRUCTION_TOPICS = [
    # (column, row) of the item, key, name, description
    ((15, 7), "A", "Action & keys",
     ["The goal, the play screen,", "the keys; walking, climbing,", "jumping and falling.",
      "H during play shows these."]),
    ((15, 15), "M", "Map & monsters",
     ["Walls, floors, ladders and", "spikes; health, ammunition,", "bonuses, goal and portals;",
      "critters and shooting."]),
    ((50, 7), "S", "Scores & levels",
     ["Scoring and the top ten,", "your statistics, levels", "and progress, options",
      "and your time."]),
    ((50, 15), "E", "Exit",
     ["Back to the main menu.", "", "Esc or Q go back too."]),
]


def instruction_menu(c):
    centered_word(c, 1, "INSTRUCTIONS", SMALL, ice, shadow=None, x1=10)
    for (x, y), key, name, lines in INSTRUCTION_TOPICS:
        c.box(x - 3, y - 1, x + 29, y + 6, "single", CYAN, BLACK, False)
        c.put(x + 2, y, key, BROWN, BLACK, True)
        c.text(x + 4, y, name, WHITE, BLACK, True)
        for i, line in enumerate(lines):
            c.text(x + 1, y + 2 + i, line, CYAN, BLACK, False)
    # A ladder with the figure on it down the left side.
    ladder(c, 3, 6, 20)
    c.put(4, 9, "O", WHITE, BLACK, True)
    c.put(5, 9, "/", WHITE, BLACK, True)
    c.put(3, 10, "/", WHITE, BLACK, True)
    c.put(4, 10, "│", WHITE, BLACK, True)
    c.put(4, 11, "|", WHITE, BLACK, True)
    c.put(5, 11, "\\", WHITE, BLACK, True)
    wall(c, 1, 9, 21)
    c.center(22, "Move with 8, 2, 4 and 6, then press Enter, or press A, M, S or E.",
             WHITE, BLACK, False)
    clock_label(c)
    c.finish(1, 23, BLACK, WHITE, False)



# -- instruction pages ----------------------------------------------------------

PAGE_LEFT, PAGE_RIGHT = 3, 77


def page(c, topic, number, title):
    """A page's frame: its title, the topic and page number, the prompt."""
    c.word(3, 1, title, SMALL, gold)
    _, key, name, _ = INSTRUCTION_TOPICS[topic - 1]
    c.text(58, 1, "Instructions", WHITE, BLACK, True)
    c.rich(58, 2, "{Y}%s{.}  %s" % (key, name), CYAN)
    c.text(58, 3, "Page %d of 3" % number, BLUE, BLACK, True)
    c.rule(1, 79, 5, BLUE, BLACK, True)
    c.hline(1, 79, 22, "─", BLUE, BLACK, False)
    any_key(c, "Press any key" if number < 3 else "Press any key to go back")
    clock_label(c)
    c.finish(1, 23, BLACK, WHITE, False)


def para(c, x, y, lines, fg=WHITE):
    for i, line in enumerate(lines):
        end = c.rich(x, y + i, line, fg)
        if end - 1 > PAGE_RIGHT:
            raise ValueError("line runs past column %d: %r" % (PAGE_RIGHT, line))


def page_playing(c):
    page(c, 1, 1, "PLAYING")
    para(c, 3, 6, [
        "{W}The goal.{.} Lead your figure through the level to its goal {=goal}Ω{.} and walk",
        "or jump into it: that completes the level."])
    # A small play screen: title line, map, status panel, message line.
    x0, w = 3, 50
    top = "── " + "Level title " + "─" * 14 + " H = Help ──"
    c.text(x0, 9, top.ljust(w, "─"), BLACK, WHITE, False)
    wall(c, x0, x0 + 15, 13)
    c.text(x0 + 16, 13, "^^^", RED, BLACK, True)
    wall(c, x0 + 19, x0 + w - 1, 13)
    figure(c, x0 + 5, 10)
    ladder(c, x0 + 26, 10, 12)
    wall(c, x0 + 29, x0 + 40, 10)
    c.put(x0 + 36, 11, "∩", BROWN, BLACK, True)
    c.put(x0 + 13, 12, "+", WHITE, RED, True)
    c.put(x0 + 38, 12, "Ω", WHITE, BLACK, True)
    panel = "─ Health "
    c.text(x0, 14, panel, BLACK, WHITE, False)
    c.text(x0 + len(panel), 14, "■" * 7, GREEN, WHITE, False)
    c.text(x0 + len(panel) + 7, 14, "···", GREEN, WHITE, False)
    rest = " Ammo: 3 ── Score: 2 ─ Q = Quit"
    c.text(x0 + len(panel) + 10, 14, rest.ljust(w - len(panel) - 10, "─"), BLACK, WHITE, False)
    c.text(x0 + 30, 15, "Ammo!", WHITE, BLACK, True)
    c.text(x0 + 41, 15, "00:12:34", BLACK, WHITE, False)
    labels = [(9, "« the map's title"), (11, "« the map, with"),
              (12, "  objects and critters"), (14, "« health, ammo, score"),
              (15, "« messages, time left")]
    for y, label in labels:
        c.text(55, y, label, CYAN, BLACK, False)
    para(c, 3, 17, [
        "{W}You start{.} every level with full health, no ammunition and a score of 0.",
        "The health bar shows one {W}■{.} per point: green, then yellow, then red.",
        "{W}The run ends{.} when you reach the goal, when your health falls below 1, or",
        "when you press {Y}Q{.}. Only a completed level adds its score to your total;",
        "dying or quitting loses it."])


def page_keys(c):
    page(c, 1, 2, "KEYS")
    pad = ["┌─────┬─────┬─────┐",
           "│  7  │  8  │  9  │",
           "│jump │climb│jump │",
           "│left │ up  │right│",
           "├─────┼─────┼─────┤",
           "│  4  │  5  │  6  │",
           "│walk │     │walk │",
           "│left │     │right│",
           "├─────┼─────┼─────┤",
           "│  1  │  2  │  3  │",
           "│     │climb│     │",
           "│     │down │     │",
           "└─────┴─────┴─────┘"]
    for i, line in enumerate(pad):
        for j, ch in enumerate(line):
            if ch.isdigit():
                idle = ch in "135"
                c.put(3 + j, 7 + i, ch, BLUE if idle else BROWN, BLACK, True)
            elif ch in "┌┬┐│├┼┤└┴┘─":
                c.put(3 + j, 7 + i, ch, BLUE, BLACK, True)
            else:
                c.put(3 + j, 7 + i, ch, CYAN, BLACK, False)
    keys = [
        ("4", "Left", "walk left, two columns a step"),
        ("6", "Right", "walk right"),
        ("8", "Up", "climb up a ladder"),
        ("2", "Down", "climb down a ladder"),
        ("7", "Home", "jump up and to the left"),
        ("9", "PgUp", "jump up and to the right"),
        (",", "", "shoot to the left (comma)"),
        (".", "", "shoot to the right (full stop)"),
        ("H", "", "these help pages"),
        ("R", "", "draw the whole screen again"),
        ("Q", "", "quit the level"),
    ]
    for i, (key, local, what) in enumerate(keys):
        y = 7 + i
        c.put(26, y, key, BROWN, BLACK, True)
        if local:
            c.text(29, y, local, WHITE, BLACK, False)
        c.text(36, y, what, WHITE, BLACK, True)
    para(c, 26, 19, [
        "The digits work on the number keys or the keypad;",
        "the arrow keys, Home and PgUp do the same, on your",
        "keyboard and the board's. Lower case works too."], CYAN)
    c.text(3, 21, "1, 3, 5: nothing", BLUE, BLACK, True)


def page_moving(c):
    page(c, 1, 3, "MOVING")
    para(c, 3, 6, [
        "{W}Walking{.} ({Y}4{.} {Y}6{.}) moves two columns a step, or one when only one is free.",
        "Keys typed while the figure moves wait; of several, only the last counts."])
    para(c, 3, 9, [
        "{=ladder}╟─╢{.} {W}Ladders{.} ({Y}8{.} {Y}2{.}): stand below or on top of one and climb; the",
        "    figure moves onto the ladder's middle. On a ladder you neither fall,",
        "    jump nor shoot; {Y}4{.} or {Y}6{.} steps you off to the side, clear of it."])
    para(c, 3, 13, [
        "{W}Jumping{.} ({Y}7{.} {Y}9{.}) needs firm ground and room ahead. A jump rises four rows",
        "over four columns, flies two columns level, then sinks one row per column",
        "for up to ten more, landing as soon as there is ground under the feet."])
    para(c, 3, 17, [
        "{W}Falling{.}: with nothing under you, you drop",
        "one row at a time, and falls never hurt.",
        "{=wall}───{.} {W}Thin floor{.} holds you a moment, then",
        "    crumbles away under your feet.",
        "{=spikes}^^^{.} {W}Spikes{.} cost a health point every step."])
    # The path of the head in a jump to the right that lands at its own level.
    path = [(0, 0), (1, -1), (2, -2), (3, -3), (4, -4), (5, -4), (6, -4),
            (7, -3), (8, -2), (9, -1), (10, 0)]
    for i, (dx, dy) in enumerate(path):
        ch = "O" if i in (0, len(path) - 1) else "·"
        c.put(55 + 2 * dx, 21 + dy, ch, WHITE if ch == "O" else CYAN, BLACK, True)
    c.text(50, 21, "jump", BLUE, BLACK, True)


def page_map(c):
    page(c, 2, 1, "THE MAP")
    para(c, 3, 6, [
        "The map is made of a few kinds of cell. Walls, critters and the map's",
        "edges stop you, and a map may also hold solid cells that are not drawn."])
    cells = [
        (9, "{=wall}═════", "Wall", "nothing gets through."),
        (11, "{=wall}║", "Pillar", "a wall as well."),
        (13, "{=wall}─────", "Thin floor", "carries you a moment, then crumbles away."),
        (15, "{=wall}│", "Thin wall", "one shot destroys it."),
        (17, "{=ladder}╟─╢", "Ladder", "climb it with 8 and 2."),
        (19, "{=spikes}^^^^^", "Spikes", "a health point lost every step on them."),
    ]
    for y, glyph, name, what in cells:
        c.rich(4, y, glyph)
        c.text(12, y, name, WHITE, BLACK, True)
        c.text(25, y, what, WHITE, BLACK, False)
    para(c, 3, 21, ["Crumbled floors and broken walls are back whenever the map is loaded."], CYAN)


def page_objects(c):
    page(c, 2, 2, "OBJECTS")
    para(c, 3, 6, [
        "Take an object by walking or jumping into it. Falling onto one or climbing",
        "does not take it: an object under your feet carries you like a floor."])
    objects = [
        (9, "{=health}+", "Health pack", ["one more health point, up to the full 10;",
                                          "used up even when you are at 10."]),
        (12, "{=ammo}∩", "Ammunition", ["three more shots."]),
        (14, "{=bonus}¢", "Bonus", ["one point of score. A shot destroys it."]),
        (16, "{=goal}Ω", "Goal", ["completes the level."]),
        (18, "{=p1}Ω{=p2}Ω{=p3}Ω{=p4}Ω{=p5}Ω", "Portals", [
            "lead to another map of the same level. You keep",
            "health, ammunition and score; the new map is fresh,",
            "its objects and critters back as they were made."]),
    ]
    for y, glyph, name, lines in objects:
        c.rich(4, y, glyph)
        c.text(11, y, name, WHITE, BLACK, True)
        for i, line in enumerate(lines):
            c.text(25, y + i, line, WHITE, BLACK, False)


def page_critters(c):
    page(c, 2, 3, "CRITTERS")
    para(c, 3, 6, [
        "Critters walk to and fro along their platforms. They turn at walls, at",
        "objects, ladders and other critters, at the map's edge and at a ledge:",
        "they never step off one."])
    para(c, 3, 10, [
        "{W}Contact{.}: a critter that runs into you costs one health point ({W}Ouch!{.}),",
        "then turns and walks away. Some critters {W}pursue{.} you: when they are",
        "level with you they turn your way and come back for more."])
    para(c, 3, 14, [
        "{W}Shooting{.} ({Y},{.} {Y}.{.}): a shot flies along your body row and costs one shot",
        "of ammunition; up to five fly at once. You can't shoot from a ladder,",
        "nor with something right beside you. Shots also break thin walls {=wall}│{.}",
        "and destroy bonuses {=bonus}¢{.}."])
    para(c, 3, 19, [
        "Each hit takes one hit point and beeps; tough critters need several. A",
        "killed critter scores nothing, but counts in your statistics by kind.",
        "{c}Killed critters are back when their map is loaded again."], WHITE)


def page_scoring(c):
    page(c, 3, 1, "SCORING")
    para(c, 3, 6, [
        "{W}Score{.}: each bonus {=bonus}¢{.} you take in a level is worth one point. Killing",
        "critters scores nothing, and a bonus you shoot is lost."])
    para(c, 3, 9, [
        "{W}Completing{.} a level adds its score to your {W}total score{.}. Die or quit and",
        "the level's score is lost; the critters you killed still count."])
    para(c, 3, 12, [
        "{W}The top ten{.} ranks the total scores of all callers, one place for each",
        "caller. Of two equal totals, the one reached first stands higher."])
    para(c, 3, 15, [
        "In the main menu, {Y}H{.} opens the scores menu:",
        "  {Y}S{.}  the top ten",
        "  {Y}Y{.}  your statistics: total score, levels completed, the average",
        "     score per completed level, and the critters you shot, by kind."])
    para(c, 3, 20, [
        "The top ten also goes into the board's score bulletins each time a",
        "caller leaves the game."], CYAN)


def page_levels(c):
    page(c, 3, 2, "LEVELS")
    para(c, 3, 6, [
        "{Y}P{.}lay starts your {W}current level{.}. Complete it and the next one becomes",
        "current; after the last level you start again at level 1."])
    para(c, 3, 9, [
        "{Y}C{.}hoose level lists every level: {W}bright{.} ones are open, dim ones locked.",
        "Move the bar with {Y}8{.} and {Y}2{.}; {Y}Enter{.} makes an open level current, and",
        "on a locked one it only rings the bell. {Y}Esc{.} goes back and keeps the",
        "level you had."])
    para(c, 3, 14, [
        "{W}Progress{.}: locked levels open as your progress grows, and completing a",
        "level can raise it."])
    para(c, 3, 17, [
        "Every run of a level starts afresh: health 10, no ammunition, score 0,",
        "and the maps as they were made."])
    para(c, 3, 20, [
        "Your record is saved after every game, when you leave the level list,",
        "when you accept new options and when you quit."], CYAN)


def page_options(c):
    page(c, 3, 3, "OPTIONS")
    para(c, 3, 6, [
        "{Y}O{.}ptions in the main menu:",
        "  {W}Game messages{.}: show or hide the short notes that run along the",
        "  bottom line during play ({W}Ouch!{.}, {W}Ammo!{.}, {W}Bonus!{.} and others).",
        "  {W}Line pacing{.}: for slow lines. After each round of critter moves play",
        "  waits until its output has reached you. No effect in a local game.",
        "  {W}Spare setting{.}: kept in your record; it changes nothing.",
        "  Changes count only after {Y}A{.}ccept; {Y}E{.}xit leaves them as they were."])
    para(c, 3, 14, [
        "{W}Your time{.}: the time you have left on the board shows at the bottom",
        "right of most screens. When it runs out, the game ends."])
    para(c, 3, 17, [
        "{W}Stay awake{.}: press a key at least once a minute, in play too. After",
        "45 seconds without a key a warning appears; after a minute the game",
        "ends the call."])
    para(c, 3, 21, [
        "{Y}Q{.}uit in the main menu saves your record and takes you back to the board."], CYAN)



# -- bulletin templates ---------------------------------------------------------
# The program copies these and appends the ten table rows: each row is the
# place in two columns, the score in eleven after a blank, a blank and the
# name in 64, so the headings below stand over those columns.

def bulletin_ans():
    c = new_canvas()
    # Running text allows no cursor jumps inside a row: one colour per
    # letter row and no shadow keep each row short.
    centered_word(c, 1, "QUABBLER", BIG, lambda row: (BROWN, row < 5), shadow=None)
    c.center(8, "Top Ten  -  the best total scores of all callers", CYAN, BLACK, True)
    c.fill(1, 10, 79, 10, " ", WHITE, BLUE)
    c.text(1, 10, " #", WHITE, BLUE, True)
    c.text(10, 10, "Score", WHITE, BLUE, True)
    c.text(16, 10, "Name", WHITE, BLUE, True)
    return c.encode_flow(10)


BULLETIN_TXT = [
    "",
    "                       Q U A B B L E R   -   T O P   T E N",
    "                       =======================================",
    "",
    "                    The best total scores of all callers",
    "",
    " #       Score Name",
    "-- ----------- " + "-" * 64,
]


def bulletin_txt():
    for line in BULLETIN_TXT:
        assert len(line) <= 79
    return "".join(line + "\r\n" for line in BULLETIN_TXT).encode("ascii")


SCREENS = [
    ("QW1.Ans", title_screen),
    ("QW2.Ans", main_menu),
    ("QW3.Ans", options_screen),
    ("QW4.ANS", level_select),
    ("QW5.Ans", top_ten),
    ("QW6.ANS", score_menu),
    ("QW7.Ans", statistics),
    ("QW8.ANS", instruction_menu),
    ("QW9.Ans", page_playing),
    ("QW10.Ans", page_keys),
    ("QW11.Ans", page_moving),
    ("QW12.Ans", page_map),
    ("QW13.Ans", page_objects),
    ("QW14.Ans", page_critters),
    ("QW15.Ans", page_scoring),
    ("QW16.Ans", page_levels),
    ("QW17.Ans", page_options),
]


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    assert [name for name, _ in SCREENS] == screen_cells.SCREENS
    files = []
    for name, build in SCREENS:
        c = new_canvas(name)
        build(c)
        files.append((name, c.encode()))
    files += [("QW18.Ans", bulletin_ans()), ("QW18.Txt", bulletin_txt())]
    for name, data in files:
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
