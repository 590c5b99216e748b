"""What a caller's bytes and a board's name can do: a caller's NUL and scan
code never act for the sysop, and a name reaches the files clean."""

import os
import time
import unittest

import calls
import harness


def door_sys(path, name, minutes=30, port=b"COM1:"):
    lines = [port, b"38400", b"8", b"2", b"Y", b"Y", b"Y", b"Y", b"Springfield", name] + \
            [b"x"] * 8 + [str(minutes).encode()]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def cpu_seconds(pid):
    """The process's CPU time so far (user and system)."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class CallerKeysTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def test_callers_nul_23h_is_no_hang_up(self):
        door = harness.Door(["/PORT:1", "/F:Hostile", "/L:Caller"], self.cwd, caller=True)
        try:
            door.to_main_menu(side="remote")
            # The sysop's Alt-H as the local keyboard gives it, from the caller.
            # Time for a hang-up to have happened, had the door taken it as one.
            door.key(b"\x00\x23", side="remote", settle=1.0)
            self.assertIsNone(door.poll_exit())
            # A doorway-mode terminal's cursor keys still work.
            door.key(b"\x00\x50", side="remote", settle=0.5)  # time to have acted on it
            self.assertIsNone(door.poll_exit())
            self.assertEqual(door.quit_from_main_menu(), 0)
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertFalse([m for m in messages if "Alt-H" in m], messages)
        self.assertEqual(messages[-1], "Log Out   : HOSTILE CALLER  Node: 0")

    def test_a_callers_lone_nul_holds_nothing_and_the_sysops_alt_h_still_acts(self):
        door = harness.Door(["/PORT:1", "/F:Hostile", "/L:Caller"], self.cwd, caller=True)
        try:
            door.to_main_menu(side="remote")
            # Longer than the half second a NUL waits for its scan code.
            door.key(b"\x00", side="remote", settle=1.5)
            self.assertIsNone(door.poll_exit())
            door.key(harness.KEY_ALT_H, settle=0)
            self.assertEqual(door.wait_exit(timeout=5), 2)
        finally:
            door.close()
        self.assertEqual(harness.log_messages(self.cwd)[-1], "ERROR: SysOp pressed Alt-H")

    def test_a_sysops_key_during_a_callers_lone_nul_waits_without_spinning(self):
        door = harness.Door(["/PORT:1", "/F:Hostile", "/L:Caller"], self.cwd, caller=True)
        try:
            door.wait_for("Press Any Key...", side="remote")
            door.key(b" ", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote")
            before = cpu_seconds(door.pid)
            # The sysop's key comes while the door still waits for the
            # caller's scan code: the wait sleeps on, the key is read after it.
            door.key(b"\x00", side="remote", settle=0.05)
            door.key(harness.KEY_ALT_H, settle=0.0)
            time.sleep(0.7)  # past the NUL's wait: the CPU it took while waiting
            self.assertLess(cpu_seconds(door.pid) - before, 0.25)
            self.assertEqual(door.wait_exit(timeout=5), 2)
        finally:
            door.close()
        self.assertEqual(harness.log_messages(self.cwd)[-1], "ERROR: SysOp pressed Alt-H")


class CallerNameTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def test_a_dirty_utf8_name_reaches_every_file_clean(self):
        # A board's UTF-8 name with a screen clear and a bell in it.
        door_sys(os.path.join(self.cwd, "DOOR.SYS"), b"J\xc3\xbcrgen\x1b[2J\x07 M\xc3\xbcller \xe2\x82\xac",
                 port=b"COM0:")
        clean = b"J\x81rgen[2J M\x81ller ?"
        door = harness.Door(["/DROP:."], self.cwd)
        try:
            door.wait_for("Press Any Key...")
            self.assertIn("User: Jürgen[2J Müller ?", door.local.row(24))
            door.key(b" ", settle=0)
            door.wait_for("Main Menu")
            calls.win_level_1(door)
            calls.leave_the_box(door)
            door.key(b"q", settle=0)
            door.wait_for("Returning you to your regularly scheduled BBS...")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        records = harness.user_records(self.cwd)
        self.assertEqual([r["Name"].encode("cp437") for r in records], [clean])
        top_ten = harness.read(os.path.join(self.cwd, "TopTen.Scr"))
        self.assertEqual(top_ten[1:1 + top_ten[0]], clean)
        for name in ("QW_Scores.Ans", "QW_Scores.Txt"):
            bulletin = harness.read(os.path.join(self.cwd, name))
            self.assertIn(clean, bulletin)
            self.assertNotIn(b"\x07", bulletin)
        log = harness.read(os.path.join(self.cwd, "Quabbler.Log"))
        self.assertIn(b"User Logon: " + clean + b"  Node: 2", log)
        self.assertNotIn(b"\x1b", log)
        self.assertNotIn(b"\x07", log)

    def test_a_name_of_control_bytes_is_refused(self):
        door_sys(os.path.join(self.cwd, "DOOR.SYS"), b"\x1b\x07 \x7f", port=b"COM0:")
        door = harness.Door(["/DROP:."], self.cwd)
        try:
            door.wait_for("INVALID PARAMETERS!")
            self.assertEqual(door.wait_exit(), 3)
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertTrue(messages[0].startswith("ERROR: Invalid Params: /DROP:."), messages)
        self.assertTrue(messages[1].startswith('No caller name in the drop file "./DOOR.SYS" '
                                               "(nothing but blanks and control characters) (node "), messages)
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "Quabbler.Usr")))


if __name__ == "__main__":
    unittest.main()
