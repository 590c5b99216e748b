"""Levels that a sysop makes: map files in the door directory, named in
Quabbler.Lvs. quabbler-sysop check holds them to the map rules and searches
them; the door skips, with a log entry, the level whose map breaks a rule,
and plays a sysop's level like a built-in one."""

import os
import shutil
import struct
import subprocess
import time
import unittest

import calls
import harness
from test_sysop import SYSOP, record


def sysop_map(title, middle, extra=""):
    """A map of one floor: the figure starts at column 5 of row 17; `middle`
    is laid on rows 15 to 19 from column 30."""
    rows = []
    for row in range(1, 21):
        line = "    @" if row == 17 else ""
        if 15 <= row <= 19 and middle[row - 15]:
            line = line.ljust(29) + middle[row - 15]
        if row == 20:
            line = "=" * 80
        rows.append(line)
    return "# A sysop's level\ntitle %s\ngrid\n%s\nend\n%s" % (title, "\n".join(rows), extra)


FINISHABLE = sysop_map("The Sysop's Cellar", ["", "", "", "", "G          +"])
UNFINISHABLE = sysop_map("The Shut Box", ["", "###", "#G#   ###", "# #   #+#", "# #   ###"])
# Portal 1 is defined, but no cell of the grid is portal 1.
BROKEN = sysop_map("The Broken One", ["", "", "", "", "G"], "portal 1 map 1 at 10 5\n")


class SysopLevelsTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        self.addCleanup(shutil.rmtree, self.cwd, True)
        for name, text in (("Cellar.map", FINISHABLE), ("shutbox.map", UNFINISHABLE), ("broken.map", BROKEN)):
            with open(os.path.join(self.cwd, name), "w") as f:
                f.write(text)
        with open(os.path.join(self.cwd, "Quabbler.Lvs"), "ab") as f:
            f.write(b"broken.map 6 7\r\ncellar.map 6 7\r\nshutbox.map 7 8\r\n")

    def test_check_holds_each_map_to_the_rules_and_searches_it(self):
        checked = subprocess.run([SYSOP, "check", self.cwd], capture_output=True, timeout=120)
        out = checked.stdout.decode()
        self.assertEqual(checked.returncode, 1, out)
        self.assertIn("level 8 (cellar.map): the goal can be reached", out)
        self.assertIn("every prize can be reached", out)
        self.assertIn("broken.map:25: level 7 (Quabbler.Lvs line 7): portal 1 has no cell '1' in the grid;"
                      " the door skips the level", out)
        self.assertIn("shutbox.map: level 9 (shutbox.map): the goal cannot be reached from the start", out)
        self.assertIn("shutbox.map: level 9 (shutbox.map): the health pack at (37, 18) cannot be reached", out)
        self.assertIn("3 problem(s) found.", out)

    def test_the_door_skips_a_broken_map_and_plays_a_sysops_level(self):
        # The caller has finished the six built-in levels and stands at level
        # 7, whose map is broken: it keeps its number but is not available, so
        # the caller is told and chooses the cellar, level 8.
        with open(os.path.join(self.cwd, "Quabbler.Usr"), "wb") as f:
            f.write(record("SYS OP", progress=7, level=7, completed=6, total=600))
        door = harness.Door(["/PORT:0", "/F:Sys", "/L:Op"], self.cwd)
        try:
            door.to_main_menu()
            door.key(b"p", settle=0)
            door.wait_for_page("Level 7 is not available. Press Any Key...")
            door.key(b" ", settle=0)
            # The notice stands over the main menu until the menu is drawn again.
            door.wait_until(lambda: "not available" not in door.local.text(), "the main menu drawn again")
            door.key(b"c", settle=0)
            door.key(b"2", settle=0)
            door.key(b"\r", settle=0)
            door.wait_for("Main Menu")
            door.key(b"p", settle=0)
            door.wait_for("The Sysop's Cellar")
            screen = door.wait_for("Health")
            deadline = time.monotonic() + 60
            while "Level Complete!" not in screen.text() and time.monotonic() < deadline:
                door.key(b"6", settle=0.4)
            door.wait_for_page(calls.LEVEL_COMPLETE)
            calls.leave_the_box(door)
            door.key(b"q")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertIn("Level 7 skipped: broken.map:25: portal 1 has no cell '1' in the grid", messages)
        self.assertEqual(sum("skipped" in m for m in messages), 1, messages)
        self.assertNotIn("ERROR: Can't Find/Open Map!", messages)
        caller = harness.user_records(self.cwd)[0]
        self.assertEqual((caller["LevelsCompleted"], caller["Progress"], caller["CurrentLevel"]), (7, 7, 9))

if __name__ == "__main__":
    unittest.main()
