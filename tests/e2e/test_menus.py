"""Every screen file of data/ shown through the real program and its menus:
no error line, and the program's own texts land where the art leaves room."""

import unittest

import harness

ERROR = "ERROR: Can't Find/Open Ansi File"


def drawn_part(screen):
    """Rows 1 to 23 without the cell under the cursor, where a menu's
    spinner turns."""
    rows = [list(screen.row(r)) for r in range(1, 24)]
    column, row = screen.cursor()
    if row <= 23:
        rows[row - 1][column - 1] = " "
    return "\n".join("".join(r) for r in rows)


class MenusTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        self.door = harness.Door(["/PORT:0", "/F:Menu", "/L:Walker"], self.cwd)
        self.addCleanup(self.door.close)

    def show(self, key):
        """The screen `key` leads to, once it has begun to change (the
        waiting spinner under the cursor and the status rows aside) and has
        had a page's grace to be drawn and to wait for its key."""
        door = self.door
        before = drawn_part(door.local)
        door.key(key, settle=0)
        door.wait_until(lambda: drawn_part(door.local) != before, "a new screen after %r" % key)
        door.pump(door.PAGE_GRACE)
        self.assertNotIn(ERROR, door.local.text())
        return door.local

    def test_every_screen_through_the_menus(self):
        door = self.door
        door.wait_for("Press Any Key...")
        self.assertNotIn(ERROR, door.local.text())
        menu = self.show(b" ")
        # The cursor waits at the first item, column 24 of row 10.
        self.assertEqual((menu.screen.cursor.x + 1, menu.screen.cursor.y + 1), (24, 10))

        self.show(b"i")                      # instructions menu
        for topic in (b"a", b"m", b"s"):     # three topics of three pages each
            self.show(topic)
            self.show(b" ")
            self.show(b" ")
            self.show(b" ")
        self.show(b"e")                      # back to the main menu

        self.show(b"h")                      # scores menu
        self.show(b"s")                      # the top ten, then a key
        self.show(b" ")
        stats = self.show(b"y")              # personal statistics, then a key
        self.assertIn("MENU WALKER", stats.text())
        # Each kill count is named by its creature, after a row of its picture.
        creatures = [("~o'", "Rat"), ("^v^", "Bat"), ("(_)", "Blob"), ("~~~", "Snake"), ("/#\\", "Guard"),
                     ("[+]", "Knight"), ("[=]", "Mummy"), ("{@}", "Scarab"), ("(oo)", "Spider"),
                     ("o o", "Ghost")]
        for kind, (look, name) in enumerate(creatures, start=1):
            row = stats.row(9 + kind)
            self.assertEqual(row[47:47 + len(look)], look, "kind %d" % kind)
            self.assertEqual(row[52:52 + len(name)], name, "kind %d" % kind)
            self.assertEqual(stats.row(9 + kind)[61:68].strip(), "0", "kind %d" % kind)
        self.show(b" ")
        self.show(b"e")

        select = self.show(b"c")             # level selection
        row = [r for r in range(6, 22) if "A Walk In The Park" in select.row(r)]
        self.assertTrue(row, "level 1 is not in the selection window:\n" + select.text())
        self.assertIn(">", select.row(row[0])[5:12])
        self.show(b"\x1b")

        options = self.show(b"o")            # options
        for r in (8, 12, 16):
            marks = options.row(r)[16] + options.row(r)[27]
            self.assertEqual(sorted(marks), [" ", "X"], "row %d: %r" % (r, options.row(r)))
        self.show(b"e")

        door.key(b"q", settle=0)
        door.wait_for("Returning you to your regularly scheduled BBS...")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
