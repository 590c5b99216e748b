"""A telnet caller's cursor keys, as the terminal sends them (ANSI
sequences, application mode), move through the menus and the figure in play
as the keypad digits do; the Escape key alone still goes back."""

import re
import socket
import unittest

import harness
from test_boards import TelnetScreen

UP, DOWN, RIGHT, LEFT = b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D"
APP_DOWN, APP_RIGHT, APP_LEFT = b"\x1bOB", b"\x1bOC", b"\x1bOD"

# The instructions menu's items: their cursor places (column, row).
INSTRUCTION_ITEMS = {1: (15, 7), 2: (15, 15), 3: (50, 7), 4: (50, 15)}


def figure_head(screen):
    """The figure's head (column, row): an "O" over its body."""
    for row in range(1, 24):
        for column in range(1, 81):
            if screen.cell(column, row).data == "O" and screen.cell(column, row + 1).data == "│":
                return (column, row)
    return None


def without_items(screen):
    """The screen's text without the cells of the items' places, where the
    waiting spinner turns, and without the caller's clock of the time left,
    which comes and counts down."""
    rows = [list(screen.row(r)) for r in range(1, 26)]
    for column, row in INSTRUCTION_ITEMS.values():
        rows[row - 1][column - 1] = " "
    return re.sub(r"▐(\d\d:\d\d:\d\d| {8})▌", "▐clock▌", "\n".join("".join(r) for r in rows))


class CallerKeysTest(harness.DoorTest):
    def telnet_door(self):
        ours, theirs = socket.socketpair()
        door = self.start(["/PORT:1", "/F:Arrow", "/L:Keys"],
                          env={"QUABBLER_COM1": "telnet:%d" % theirs.fileno()},
                          pass_fds=[theirs.fileno()], caller_fd=ours.detach(), remote_screen=TelnetScreen())
        theirs.close()
        door.wait_for("Press Any Key...", side="remote")
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        return door

    def test_arrows_move_through_the_instructions_menu_and_escape_leaves_it(self):
        door = self.telnet_door()
        door.key(b"i", side="remote", settle=0)
        door.wait_until(lambda: door.remote.cursor() == INSTRUCTION_ITEMS[1], "the instructions menu")
        menu = without_items(door.remote)
        # Each key as one write, the way a terminal sends it.
        for key, item in ((DOWN, 2), (RIGHT, 4), (UP, 3), (APP_DOWN, 4), (APP_LEFT, 2), (LEFT, 4)):
            door.key(key, side="remote", settle=0)
            door.wait_until(lambda: door.remote.cursor() == INSTRUCTION_ITEMS[item],
                            "item %d after %r" % (item, key))
            self.assertEqual(without_items(door.remote), menu, key)
        # The Escape key alone, with nothing after it, goes back.
        door.key(b"\x1b", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)

    def test_arrows_move_the_figure(self):
        door = self.telnet_door()
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        door.wait_until(lambda: figure_head(door.remote) is not None, "the figure")
        start = figure_head(door.remote)
        at = start
        for key, step in ((RIGHT, 1), (APP_RIGHT, 1), (LEFT, -1), (APP_LEFT, -1)):
            door.key(key, side="remote", settle=0)
            door.wait_until(lambda: (figure_head(door.remote) or at)[0] * step > at[0] * step,
                            "the figure's move from %r by %r" % (at, key))
            at = figure_head(door.remote)
            self.assertEqual(at[1], start[1], key)
        door.key(b"Q", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)


if __name__ == "__main__":
    unittest.main()
