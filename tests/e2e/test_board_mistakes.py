"""What a board's mistakes give: a clear answer in the log, never a call
that ends at once, a silent local game or a caller on the wrong device."""

import os
import unittest

import harness


def door_sys_lines(name=b"Jane Doe", minutes=b"30", port=b"COM1:"):
    return [port, b"38400", b"8", b"4", b"Y", b"Y", b"Y", b"Y", b"Springfield", name] + \
           [b"x"] * 8 + [minutes]


def write(path, lines, end=b"\r\n"):
    with open(path, "wb") as f:
        f.write(end.join(lines) + end)


class BoardMistakesTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def run_to_exit(self, args, env=None, caller=False):
        door = harness.Door(args, self.cwd, caller=caller, env=env)
        try:
            return door.wait_exit()
        finally:
            door.close()

    def test_65535_minutes_is_a_long_call_not_one_out_of_time(self):
        write(os.path.join(self.cwd, "DOOR.SYS"), door_sys_lines(minutes=b"65535"))
        door = harness.Door(["/DROP:."], self.cwd, caller=True)
        try:
            door.wait_for("Press Any Key...", side="remote")
            local = door.wait_for("TimeLeft: 23:5")
            self.assertIn("TimeLeft: 23:5", local.row(25))
            door.key(b" ", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote")
            door.pump(2.5)  # time for a call out of time to have been ended
            self.assertIsNone(door.poll_exit())
            self.assertEqual(door.quit_from_main_menu(), 0)
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertEqual(messages, ["User Logon: Jane Doe  Node: 4", "Log Out   : Jane Doe  Node: 4"])

    def test_a_drop_file_cut_short_is_the_usage_screen_naming_the_line(self):
        write(os.path.join(self.cwd, "DOOR.SYS"), door_sys_lines()[:10])
        door = harness.Door(["/DROP:."], self.cwd, caller=True)
        try:
            door.wait_for("INVALID PARAMETERS!")
            # The reason line under the usage screen names the file.
            door.wait_for('/DROP:.: Door.Sys file "./DOOR.SYS" line 11')
            self.assertEqual(door.wait_exit(), 3)
            # The operator's terminal keeps the reason after the exit.
            door.wait_for("line 11 is missing")
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertEqual(messages[0], "ERROR: Invalid Params: /DROP:.  ")
        self.assertEqual(messages[1],
                         '/DROP:.: Door.Sys file "./DOOR.SYS" line 11 is missing: the file ends before it (node 0)')
        self.assertFalse([m for m in messages if "Out of Time" in m])

    def test_a_bad_door32_line_is_named(self):
        write(os.path.join(self.cwd, "door32.sys"),
              [b"5", b"7", b"38400", b"Some BBS", b"17", b"Jane Doe", b"JD", b"100", b"30", b"1", b"2"], b"\n")
        self.assertEqual(self.run_to_exit(["/DOOR32:."]), 3)
        self.assertEqual(harness.log_messages(self.cwd), [
            "ERROR: Invalid Params: /DOOR32:.  ",
            '/DOOR32:.: DOOR32.SYS file "./door32.sys" line 1: comm type 5 is not 0 (local), 1 (serial) '
            "or 2 (telnet) (node 0)"])

    def test_a_quabbler_com_line_that_cannot_be_understood_is_named(self):
        write(os.path.join(self.cwd, "DOOR.SYS"), door_sys_lines())
        self.assertEqual(self.run_to_exit(["/DROP:."], env={"QUABBLER_COM1": "socket:three"}), 1)
        messages = harness.log_messages(self.cwd)
        self.assertEqual(messages, [
            "ERROR: Can't Initalize Fossil Port",
            'QUABBLER_COM1="socket:three" cannot be understood: a line is stdio, socket:<fd>, '
            "telnet:<fd>, tcp:<host>:<port>, telnet-tcp:<host>:<port> or a device path (node 4)"])

    def test_com1_without_quabbler_com1_says_what_to_set(self):
        write(os.path.join(self.cwd, "DOOR.SYS"), door_sys_lines())
        self.assertEqual(self.run_to_exit(["/DROP:."], env={"QUABBLER_COM1": ""}), 1)
        messages = harness.log_messages(self.cwd)
        self.assertEqual(messages[0], "ERROR: Can't Initalize Fossil Port")
        self.assertTrue(messages[1].startswith("COM1 has no line: QUABBLER_COM1 is not set. "
                                               "Set QUABBLER_COM1=stdio"), messages)
        self.assertIn("QUABBLER_COM1=/dev/ttyS0 for a serial port", messages[1])

    def test_a_dorinfo1_def_directory_is_found(self):
        node = os.path.join(self.cwd, "node1")
        os.mkdir(node)
        write(os.path.join(node, "dorinfo1.def"),
              [b"Some BBS", b"SYSOP", b"", b"COM1", b"38400 BAUD,N,8,1", b"0", b"JOHN", b"DOE", b"Town", b"1",
               b"30", b"45", b"-1"], b"\n")
        door = harness.Door(["/DOR:" + node], self.cwd, caller=True)
        try:
            door.wait_for("Press Any Key...", side="remote")
            self.assertIn("User: JOHN DOE", door.wait_for("Press Any Key...").row(24))
            door.key(b" ", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote")
            door.key(b"q", side="remote", settle=0)
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        self.assertEqual(harness.log_messages(self.cwd)[0], "User Logon: JOHN DOE  Node: 255")

    def test_a_level_without_its_map_is_named_at_start_up_and_not_offered(self):
        with open(os.path.join(self.cwd, "Quabbler.Lvs"), "wb") as f:
            f.write(b"1.1 0 1\n2.1 1 1\n9.1 2 1\n")
        door = harness.Door(["/PORT:0", "/F:Al", "/L:B"], self.cwd)
        try:
            door.to_main_menu()
            door.key(b"c", settle=0)
            door.key(b"2", settle=0)
            door.key(b"2", settle=0)
            door.key(b"\r", settle=0)
            door.wait_for_page("Level 3 is not available. Press Any Key...")
            door.key(b" ", settle=0)
            # The notice stands over the main menu until the menu is drawn again.
            door.wait_until(lambda: "not available" not in door.local.text(), "the main menu drawn again")
            door.key(b"q", settle=0)
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertIn('Level 3 skipped: "Quabbler.Lvs" names map "9.1", which is not one of the maps 1.x to 6.x',
                      messages)
        self.assertEqual(sum("skipped" in m for m in messages), 1, messages)
        self.assertFalse(any(m.startswith("ERROR") for m in messages), messages)
        # The level stays number 3 and the caller's level is not changed.
        caller = harness.user_records(self.cwd)[0]
        self.assertEqual(caller["CurrentLevel"], 1)

    def test_no_level_with_its_map_ends_the_start_up(self):
        with open(os.path.join(self.cwd, "Quabbler.Lvs"), "wb") as f:
            f.write(b"9.1 0 1\nlost.map 1 1\n")
        self.assertEqual(self.run_to_exit(["/PORT:0", "/F:Al", "/L:B"]), 2)
        messages = harness.log_messages(self.cwd)
        self.assertIn('Level 1 skipped: "Quabbler.Lvs" names map "9.1", which is not one of the maps 1.x to 6.x',
                      messages)
        self.assertTrue(any(m.startswith("Level 2 skipped: ") and m.endswith("lost.map: no such file in the door directory")
                            for m in messages), messages)
        self.assertIn('ERROR: No Levels in Levels File "Quabbler.Lvs"', messages)
        self.assertTrue(any("no level's map can be played" in m for m in messages), messages)
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "Quabbler.Usr")))

    def test_a_missing_screen_file_is_logged_once(self):
        os.remove(os.path.join(self.cwd, "QW1.Ans"))
        door = harness.Door(["/PORT:0", "/F:Al", "/L:B"], self.cwd)
        try:
            door.wait_for("Can't Find/Open Ansi File: QW1.Ans")
            door.to_main_menu()
            door.key(b"q", settle=0)
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        messages = harness.log_messages(self.cwd)
        self.assertEqual(messages.count("ERROR: Can't Find/Open Ansi File: QW1.Ans"), 1, messages)


if __name__ == "__main__":
    unittest.main()
