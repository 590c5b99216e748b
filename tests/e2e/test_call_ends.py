"""The ends of a call against the caller's will: carrier lost, the
operator's Alt-H, the time limit and inactivity. Each ends with exit code 2,
its error entry in the log, no log-out entry, no bulletins, and the user
base as it was."""

import os
import shutil
import unittest

import harness

FAKETIME = shutil.which("faketime")


class CallEndsTest(harness.DoorTest):

    def at_main_menu(self, door, side="local"):
        door.wait_for("Press Any Key...", side=side)
        door.key(b" ", side=side, settle=0)
        door.wait_for("Main Menu", side=side)
        self.users_before = harness.read(os.path.join(self.cwd, "Quabbler.Usr"))

    def assert_ended(self, door, message):
        self.assertEqual(door.wait_exit(), 2)
        entries = harness.log_entries(self.cwd)
        self.assertEqual(entries[-1][1], "ERROR: " + message)
        self.assertFalse(any(m.startswith("Log Out") for _, m in entries))
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "QW_Scores.Ans")))
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "QW_Scores.Txt")))
        self.assertEqual(harness.read(os.path.join(self.cwd, "Quabbler.Usr")), self.users_before)

    def test_carrier_lost(self):
        door = self.start(["/PORT:1", "/F:Lost", "/L:Caller"], caller=True)
        self.at_main_menu(door, side="remote")
        door.hang_up_caller()
        door.wait_for("ERROR: Carrier Lost!")
        self.assert_ended(door, "Carrier Lost!")

    def test_carrier_lost_during_play(self):
        door = self.start(["/PORT:1", "/F:Lost", "/L:Player"], caller=True)
        self.at_main_menu(door, side="remote")
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        door.hang_up_caller()
        self.assert_ended(door, "Carrier Lost!")

    def test_operator_hangs_up_with_alt_h(self):
        door = self.start(["/PORT:1", "/F:Hung", "/L:Up"], caller=True)
        self.at_main_menu(door, side="remote")
        door.key(harness.KEY_ALT_H)
        door.wait_for("ERROR: SysOp pressed Alt-H")
        self.assert_ended(door, "SysOp pressed Alt-H")
        # The caller never sees the error: the line was dropped first.
        self.assertNotIn("SysOp pressed Alt-H", door.remote.text())

    def test_time_limit(self):
        door = self.start(["/PORT:0", "/F:No", "/L:Time", "/MIN:0"])
        self.users_before = None
        door.wait_for("ERROR: User Out of Time!", timeout=15)
        self.users_before = harness.read(os.path.join(self.cwd, "Quabbler.Usr"))
        self.assert_ended(door, "User Out of Time!")

    @unittest.skipUnless(FAKETIME, "faketime is not installed")
    @unittest.skipIf(os.environ.get("QUABBLER_SANITIZE"), "faketime hangs a sanitizer build")
    def test_inactivity_warns_then_ends(self):
        # A clock twenty times as fast: the minute of silence takes three seconds.
        door = self.start(["/PORT:1", "/F:Idle", "/L:Caller"], caller=True,
                          wrapper=[FAKETIME, "-f", "+0 x20"])
        self.at_main_menu(door, side="remote")
        screen = door.wait_for("WARNING: Inactivity TimeOut Imminent!", side="remote", timeout=30)
        self.assertTrue(screen.row(1).startswith("WARNING: Inactivity TimeOut Imminent!"))
        door.wait_raw(b"\x07\x1b[s\x1b[1H\x1b[0;1mWARNING: Inactivity TimeOut Imminent!\x1b[u", side="remote")
        self.assert_ended(door, "User Inactivity TimeOut!")


if __name__ == "__main__":
    unittest.main()
