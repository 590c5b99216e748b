"""The program writes into the screen files' art only where
scripts/screen_cells.py says it does, the list that the screen builder and
the screen checker both keep the art clear at.

Every screen file is replaced by a blank one that only clears the screen
(each with a colour change of its own, so that its showing can be told
apart); whatever then stands on rows 1 to 23 of the caller's screen was
written by the program. The caller walks every menu and page."""

import os
import shutil
import sys
import time
import unittest

import harness

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(harness.SOURCE, "scripts"))
from screen_cells import RESERVED, SCREENS  # noqa: E402

WINDOW_ROWS = 23


def marker(number):
    """The bytes that begin the blank screen file QW<number>."""
    return b"\x1b[0m\x1b[2J\x1b[3%d;4%dm" % (number // 8, number % 8)


# The walk: a key, then the screen file it brings up (no key for the title,
# which comes up by itself).
WALK = [(None, "QW1.Ans"), (b" ", "QW2.Ans"),
        (b"i", "QW8.ANS"),
        (b"a", "QW9.Ans"), (b" ", "QW10.Ans"), (b" ", "QW11.Ans"), (b" ", "QW8.ANS"),
        (b"m", "QW12.Ans"), (b" ", "QW13.Ans"), (b" ", "QW14.Ans"), (b" ", "QW8.ANS"),
        (b"s", "QW15.Ans"), (b" ", "QW16.Ans"), (b" ", "QW17.Ans"), (b" ", "QW8.ANS"),
        (b"e", "QW2.Ans"),
        (b"h", "QW6.ANS"), (b"s", "QW5.Ans"), (b" ", "QW6.ANS"), (b"y", "QW7.Ans"), (b" ", "QW6.ANS"),
        (b"e", "QW2.Ans"),
        (b"c", "QW4.ANS"), (b"\x1b", "QW2.Ans"),
        (b"o", "QW3.Ans"), (b"e", "QW2.Ans")]


class ScreenCellsTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        self.addCleanup(shutil.rmtree, self.cwd, True)
        for name in SCREENS:
            number = int(name[2:name.index(".")])
            with open(os.path.join(self.cwd, name), "wb") as f:
                f.write(marker(number))

    def written_cells(self, screen):
        """The cells of rows 1 to 23 that hold a character or a colour."""
        found = set()
        for y in range(1, WINDOW_ROWS + 1):
            for x in range(1, 81):
                cell = screen.cell(x, y)
                if cell.data != " " or cell.bg != "default":
                    found.add((x, y))
        return found

    def show(self, door, key, name):
        remote = door.remote
        start = len(remote.raw)
        if key is not None:
            os.write(door.caller_fd, key)
        number = int(name[2:name.index(".")])
        deadline = time.monotonic() + 10
        while marker(number) not in bytes(remote.raw[start:]):
            self.assertLess(time.monotonic(), deadline, "%s was not shown" % name)
            self.assertIsNone(door.poll_exit(), "the program ended before %s" % name)
            door.pump(0.05)
        if name == "QW1.Ans":
            # The caller's look-up takes a few seconds; a key only counts
            # once the title waits for it.
            door.wait_for("Press Any Key...", side="remote")
        # What the program writes after the file comes in the same burst.
        door.pump(0.4)
        return remote

    def test_the_program_writes_only_into_the_listed_cells(self):
        door = harness.Door(["/PORT:1", "/F:Cell", "/L:Walker", "/BAUD:19200"], self.cwd, caller=True)
        self.addCleanup(door.close)
        seen = set()
        for key, name in WALK:
            with self.subTest(screen=name, key=key):
                screen = self.show(door, key, name)
                allowed = {cell for _, where, _ in RESERVED[name] for cell in where}
                stray = sorted(self.written_cells(screen) - allowed)
                self.assertEqual(stray, [], "%s: the program writes outside its cells:\n%s"
                                 % (name, screen.text()))
                seen.add(name)
        self.assertEqual(seen, set(SCREENS), "the walk misses a screen")
        door.key(b"q", side="remote", settle=0.5)
        door.wait_for("Returning you to your regularly scheduled BBS...", side="remote")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
