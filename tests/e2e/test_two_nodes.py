"""Two nodes of a board running the door at once in one directory, sharing
the user base, the top ten and the log."""

import re
import unittest

import harness


def door_sys(path, node, name):
    lines = ["COM1:", "38400", "8", str(node), "Y", "Y", "Y", "Y", "Town", name] + ["x"] * 8 + ["30"]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp437") + b"\r\n")


class TwoNodesTest(unittest.TestCase):
    def test_two_callers_at_once(self):
        cwd = harness.door_dir()
        doors = []
        try:
            for node, name in ((1, "Alice Able"), (2, "Bob Baker")):
                door_sys("%s/node%d.sys" % (cwd, node), node, name)
                doors.append(harness.Door(["/DROP:%s/node%d.sys" % (cwd, node)], cwd, caller=True))
            for door in doors:
                door.wait_for("Press Any Key...", side="remote")
            for door in doors:
                door.key(b" ", side="remote", settle=0)
            for door in doors:
                door.wait_for("Main Menu", side="remote")
            # Both play a level and quit it, then leave.
            for door in doors:
                door.key(b"p", side="remote", settle=0)
            for door in doors:
                door.wait_for("Health", side="remote")
                door.key(b"q", side="remote", settle=0)
            for door in doors:
                door.wait_for("Main Menu", side="remote")
                door.key(b"q", side="remote", settle=0)
            for door in doors:
                self.assertEqual(door.wait_exit(), 0)
        finally:
            for door in doors:
                door.close()
        names = sorted(r["Name"] for r in harness.user_records(cwd))
        self.assertEqual(names, ["Alice Able", "Bob Baker"])
        messages = sorted(re.sub(r"Seconds: \d+$", "Seconds: S", m) for _, m in harness.log_entries(cwd))
        level = '  Level: 1 "A Walk In The Park"  Map: 1.Park  Outcome: quit  Score: 0  Seconds: S'
        self.assertEqual(messages, [
            "Level Play: Alice Able  Node: 1" + level, "Level Play: Bob Baker  Node: 2" + level,
            "Log Out   : Alice Able  Node: 1", "Log Out   : Bob Baker  Node: 2",
            "User Logon: Alice Able  Node: 1", "User Logon: Bob Baker  Node: 2"])


if __name__ == "__main__":
    unittest.main()
