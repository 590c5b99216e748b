"""What a caller's bytes and a board's name can do: a caller's NUL and scan
code never act for the sysop, and a name reaches the files clean."""

import os
import unittest

import harness


def door_sys(path, name, minutes=30, port=b"COM1:"):
    lines = [port, b"38400", b"8", b"2", b"Y", b"Y", b"Y", b"Y", b"Springfield", name] + \
            [b"x"] * 8 + [str(minutes).encode()]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def log_messages(cwd):
    return [message for _, message in harness.log_entries(cwd)]


class CallerKeysTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def test_callers_nul_23h_is_no_hang_up(self):
        door = harness.Door(["/PORT:1", "/F:Hostile", "/L:Caller"], self.cwd, caller=True)
        try:
            door.wait_for("Press Any Key...", side="remote")
            door.key(b" ", side="remote", settle=0.8)
            door.wait_for("Main Menu", side="remote")
            # The sysop's Alt-H as the local keyboard gives it, from the caller.
            door.key(b"\x00\x23", side="remote", settle=1.0)
            self.assertIsNone(door.poll_exit())
            # A doorway-mode terminal's cursor keys still work.
            door.key(b"\x00\x50", side="remote", settle=0.5)
            self.assertIsNone(door.poll_exit())
            door.key(b"q", side="remote", settle=0.5)
            door.wait_for("Returning you to your regularly scheduled BBS...", side="remote")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        messages = log_messages(self.cwd)
        self.assertFalse([m for m in messages if "Alt-H" in m], messages)
        self.assertEqual(messages[-1], "Log Out   : HOSTILE CALLER  Node: 0")


if __name__ == "__main__":
    unittest.main()
