"""A level that can no longer be won says so: on level 6 ("Limited Ammo")
every shot wasted at the start leaves the bar ahead standing for good; the
message line tells the caller, and Q ends the level."""

import unittest

import harness
import walk_replay

NOTICE = "This level can no longer be won - press Q to end it."


class DeadEndNoticeTest(unittest.TestCase):
    def test_wasted_shots_are_told_and_q_ends_the_level(self):
        cwd = harness.door_dir()
        walk_replay.write_user(cwd, "LIMITED AMMO", 6)
        door = harness.Door(["/PORT:0", "/F:Limited", "/L:Ammo"], cwd)
        self.addCleanup(door.close)
        door.wait_for("Press Any Key...")
        door.key(b" ", settle=0)
        door.wait_for("Main Menu")
        door.key(b"p", settle=0)
        door.wait_for("Limited Ammo")
        door.wait_for("Health")
        door.pump(0.5)
        # Three shots into the wall behind the start, the pack beside it,
        # and its three shots after them.
        for key, pause in [(b",", 1.2), (b",", 1.2), (b",", 1.2), (b"6", 1.5), (b"6", 1.5),
                           (b",", 1.2), (b",", 1.2), (b",", 2.0)]:
            door.key(key, settle=pause)
        screen = door.wait_for(NOTICE, timeout=20)
        self.assertEqual(screen.row(23)[1:1 + len(NOTICE)], NOTICE)  # standing on the message line
        door.pump(2.0)  # a while later
        self.assertIn(NOTICE, door.local.row(23))  # and still there
        door.key(b"q", settle=0)
        door.wait_for("Main Menu", timeout=20)
        self.assertEqual(harness.user_records(cwd)[0]["LevelsCompleted"], 5)


if __name__ == "__main__":
    unittest.main()
