"""A caller on a pseudo-terminal pair as COM1: what the caller sees, and the
operator's status line."""

import os
import unittest

import harness


def door_sys(path, node, name, minutes):
    lines = ["COM1:", "38400", "8", str(node), "Y", "Y", "Y", "Y", "Springfield", name] + \
            ["x"] * 8 + [str(minutes)]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp437") + b"\r\n")


class RemoteCallTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def call(self, door, name, node_text):
        # The caller sees the title and is asked for a key; the operator sees
        # the status line with the caller's name and node.
        door.wait_for("Press Any Key...", side="remote")
        local = door.wait_for("Press Any Key...")
        self.assertIn("User: " + name, local.row(24))
        self.assertIn("Node: " + node_text, local.row(25))
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        # Everything but the status line rows matches the local screen, once
        # both have been drawn whole.
        door.settle_until(lambda: all(door.remote.row(r) == door.local.row(r) for r in range(1, 24)))
        for row in range(1, 24):
            self.assertEqual(door.remote.row(row), door.local.row(row), "row %d" % row)
        self.assertEqual(door.remote.row(24).strip(), "")
        self.assertEqual(door.remote.row(25).strip(), "")
        door.key(b"q", side="remote", settle=0)
        door.wait_for("Returning you to your regularly scheduled BBS...", side="remote")
        self.assertEqual(door.wait_exit(), 0)

    def test_started_with_options(self):
        door = harness.Door(["/PORT:1", "/F:Remote", "/L:Caller", "/BAUD:19200"], self.cwd, caller=True)
        try:
            self.call(door, "REMOTE CALLER", "0")
        finally:
            door.close()
        self.assertEqual(harness.log_entries(self.cwd)[0][1], "User Logon: REMOTE CALLER  Node: 0")

    def test_started_with_door_sys(self):
        drop = os.path.join(self.cwd, "node3")
        os.mkdir(drop)
        door_sys(os.path.join(drop, "DOOR.SYS"), 3, "Jane Doe", 42)
        door = harness.Door(["/DROP:" + drop], self.cwd, caller=True)
        try:
            self.call(door, "Jane Doe", "3")
        finally:
            door.close()
        entries = harness.log_entries(self.cwd)
        self.assertEqual(entries[0][1], "User Logon: Jane Doe  Node: 3")
        self.assertEqual(entries[-1][1], "Log Out   : Jane Doe  Node: 3")
        self.assertEqual([r["Name"] for r in harness.user_records(self.cwd)], ["Jane Doe"])


if __name__ == "__main__":
    unittest.main()
