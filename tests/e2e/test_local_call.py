"""A whole local call as a sysop plays it at the console: title, log-on,
the first level played to its completion box, the top ten and the scores
screen, Quit, bulletins, the exit banner, the log and the user base."""

import os
import re
import unittest

import calls
import harness


class LocalCallTest(unittest.TestCase):
    def test_whole_call(self):
        cwd = harness.door_dir()
        door = harness.Door(["/PORT:0", "/F:Local", "/L:Player"], cwd)
        self.addCleanup(door.close)

        door.wait_for("Press Any Key...")
        self.assertIn("Quabbler", door.local.text())  # the title screen
        door.key(b" ", settle=0)
        door.wait_for("Main Menu")

        door.key(b"p", settle=0)
        door.wait_for("A Walk In The Park")
        door.wait_for("Health")
        box = calls.finish_level_1(door, page=True)
        self.assertIn("(press any key)", box.row(13))
        score = int(re.search(r"Score: (\d+)", box.row(22)).group(1))
        calls.leave_the_box(door)

        door.key(b"h", settle=0)                  # scores menu
        door.key(b"s", settle=0)                  # the top ten
        top = door.wait_for_page("LOCAL PLAYER")
        rows = [r for r in range(10, 20) if "LOCAL PLAYER" in top.row(r)]
        self.assertTrue(rows, "the caller is not on a top-ten row:\n" + top.text())
        door.key(b" ", settle=0)
        door.wait_until(lambda: not any("LOCAL PLAYER" in door.local.row(r) for r in range(10, 20)),
                        "the scores menu again")
        door.key(b"e", settle=0)
        door.wait_for("Main Menu")
        door.key(b"q", settle=0)

        door.wait_for("Quabbler ver 1.11")
        door.wait_for("Returning you to your regularly scheduled BBS...")
        self.assertEqual(door.wait_exit(), 0)

        messages = [m for _, m in harness.log_entries(cwd)]
        self.assertEqual(len(messages), 3, messages)
        self.assertEqual(messages[0], "User Logon: LOCAL PLAYER  Node: 0")
        # The level played, with its outcome, the score of the completion
        # box and the seconds it took.
        played = re.fullmatch(r'Level Play: LOCAL PLAYER  Node: 0  Level: 1 "A Walk In The Park"  Map: 1\.Park  '
                              r'Outcome: won  Score: (\d+)  Seconds: (\d+)', messages[1])
        self.assertIsNotNone(played, messages[1])
        self.assertEqual(int(played.group(1)), score)
        self.assertLess(int(played.group(2)), 600)
        self.assertEqual(messages[2], "Log Out   : LOCAL PLAYER  Node: 0")
        records = harness.user_records(cwd)
        self.assertEqual(len(records), 1)
        self.assertEqual(records[0]["Name"], "LOCAL PLAYER")
        self.assertEqual(records[0]["LevelsCompleted"], 1)
        self.assertEqual(records[0]["CurrentLevel"], 2)
        self.assertGreaterEqual(records[0]["Progress"], 1)
        top_ten = harness.read(os.path.join(cwd, "TopTen.Scr"))
        self.assertEqual(len(top_ten), 690)
        self.assertEqual(top_ten[1:1 + top_ten[0]], b"LOCAL PLAYER")
        # The bulletins were rebuilt with the caller in them.
        for name in ("QW_Scores.Ans", "QW_Scores.Txt"):
            self.assertIn(b"LOCAL PLAYER", harness.read(os.path.join(cwd, name)))


if __name__ == "__main__":
    unittest.main()
