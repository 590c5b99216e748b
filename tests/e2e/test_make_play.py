"""The newcomer's local game: the play script seeds a play directory, starts
a local call as the login name, and a second game keeps what the first
wrote."""

import os
import tempfile
import unittest

import harness

PLAY = os.path.join(harness.SOURCE, "scripts", "play")


class MakePlayTest(unittest.TestCase):
    def play_once(self, play_dir):
        door = harness.Door([], os.path.dirname(play_dir), env={"PLAY_DIR": play_dir, "USER": "newcomer"},
                            wrapper=[PLAY])
        try:
            door.wait_for("Press Any Key...")
            self.assertIn("NEWCOMER SYSOP", door.local.row(24))
            self.assertIn("Node: Local", door.local.row(25))
            # An hour's call, long enough for all six levels (about 20 minutes).
            left = door.local.row(25)[54:62]
            self.assertRegex(left, r"^00:5\d:\d\d$")
            door.key(b" ", settle=0)
            door.wait_for("Main Menu")
            door.key(b"q", settle=0)
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()

    def test_two_games_keep_the_files(self):
        play_dir = os.path.join(tempfile.mkdtemp(prefix="quabbler-play-"), "play")
        self.play_once(play_dir)
        for name in os.listdir(harness.DATA):
            self.assertTrue(os.path.exists(os.path.join(play_dir, name)), name)
        self.play_once(play_dir)
        self.assertEqual(len(harness.user_records(play_dir)), 1)
        self.assertEqual(len(harness.log_entries(play_dir)), 4)


if __name__ == "__main__":
    unittest.main()
