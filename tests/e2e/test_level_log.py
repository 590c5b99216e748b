"""The log's record of the levels played: a level the caller quits, and one
in the middle of which the call ends."""

import re
import unittest

import harness

LEVEL_ONE = r'Level: 1 "A Walk In The Park"  Map: 1\.Park  '


class LevelLogTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def start_level(self, door):
        door.wait_for("Press Any Key...", side="remote")
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")

    def test_a_call_that_ends_in_the_middle_of_a_level_logs_it(self):
        door = harness.Door(["/PORT:1", "/F:Gone", "/L:Midway"], self.cwd, caller=True)
        try:
            self.start_level(door)
            door.hang_up_caller()
            self.assertEqual(door.wait_exit(), 2)
        finally:
            door.close()
        messages = [m for _, m in harness.log_entries(self.cwd)]
        self.assertEqual(len(messages), 3, messages)
        self.assertRegex(messages[1], r"^Level Play: GONE MIDWAY  Node: 0  " + LEVEL_ONE +
                         r"Outcome: call ended  Score: 0  Seconds: \d+$")
        self.assertEqual(messages[2], "ERROR: Carrier Lost!")

    def test_each_level_played_is_one_entry(self):
        door = harness.Door(["/PORT:1", "/F:Twice", "/L:Quitter"], self.cwd, caller=True)
        try:
            self.start_level(door)
            door.key(b"q", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote")
            door.key(b"p", side="remote", settle=0)
            door.wait_for("Health", side="remote")
            door.key(b"q", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote")
            door.key(b"q", side="remote")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        messages = [m for _, m in harness.log_entries(self.cwd)]
        played = [m for m in messages if m.startswith("Level Play: ")]
        self.assertEqual(len(played), 2, messages)
        for message in played:
            self.assertRegex(message, r"^Level Play: TWICE QUITTER  Node: 0  " + LEVEL_ONE +
                             r"Outcome: quit  Score: 0  Seconds: \d+$")
        self.assertEqual(messages[-1], "Log Out   : TWICE QUITTER  Node: 0")


if __name__ == "__main__":
    unittest.main()
