"""Start-up from the board's point of view: unusable options, a port that
is not there, a door directory the door cannot write; each error with the
line after it that says why."""

import os
import shutil
import stat
import time
import unittest

import harness

# The door runs as the board's own user, for whom permissions count; root
# would write anywhere, so a test run as root starts it as nobody instead.
SETPRIV = shutil.which("setpriv")


def as_board_user():
    if os.geteuid() != 0:
        return None
    return [SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups"]


def shows_line(door, text):
    """True when the local screen shows `text`: a line longer than the
    screen's width (a long door directory) goes on in the row below, cut
    at the edge on the program's screen, and between words once printed on
    the terminal after the exit (a word longer than a row, such as a deep
    temporary directory, is cut at the edge there too)."""
    rows = [door.local.row(r) for r in range(1, 26)]
    if text in "".join(rows) or text in " ".join(row.rstrip() for row in rows):
        return True
    return "".join(text.split()) in "".join("".join(rows).split())


def wait_for_line(door, text, timeout=10.0):
    """Waits for `text` on the local screen (see shows_line)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        door.pump(0.05)
        if shows_line(door, text):
            return
        if door.poll_exit() is not None:
            door.pump(0.2)
            if shows_line(door, text):
                return
            break
    raise AssertionError("%r not on the local screen:\n%s" % (text, door.local.text()))


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def tearDown(self):
        os.chmod(self.cwd, 0o755)
        shutil.rmtree(self.cwd, ignore_errors=True)

    def test_no_options_shows_usage_and_exits_3(self):
        door = harness.Door([], self.cwd)
        try:
            reason = "no /PORT: and no drop file (/DROP:, /DOR:, /CHAIN:, /DOOR32:) (node 0)"
            door.wait_for(reason)
            self.assertEqual(door.wait_exit(), 3)
            entries = harness.log_entries(self.cwd)
            self.assertEqual(entries[-2][1], "ERROR: Invalid Params:   ")
            self.assertEqual(entries[-1][1], reason)
        finally:
            door.close()

    def test_usage_names_the_option_that_could_not_be_read(self):
        door = harness.Door(["/PORT:one", "/DROP:nowhere"], self.cwd)
        try:
            self.assertEqual(door.wait_exit(), 3)
            reason = '/PORT:one is not a number; /DROP:nowhere: Door.Sys file "nowhere/Door.Sys" not found (node 0)'
            self.assertEqual(harness.log_entries(self.cwd)[-1][1], reason)
            self.assertIn("/PORT:one is not a number", door.local.text())
        finally:
            door.close()

    def test_missing_port_fails_with_exit_1(self):
        device = os.path.join(self.cwd, "no-such-tty")
        door = harness.Door(["/PORT:1", "/F:Test", "/L:Caller"], self.cwd, env={"QUABBLER_COM1": device})
        try:
            door.wait_for("ERROR: Can't Initalize Fossil Port")
            reason = 'QUABBLER_COM1="%s" cannot be opened: No such file or directory (node 0)' % device
            wait_for_line(door, reason)
            self.assertEqual(door.wait_exit(), 1)
            entries = harness.log_entries(self.cwd)
            self.assertEqual(entries[-2][1], "ERROR: Can't Initalize Fossil Port")
            self.assertEqual(entries[-1][1], reason)
        finally:
            door.close()

    def test_a_port_device_that_is_no_terminal_names_the_device_and_the_node(self):
        device = os.path.join(self.cwd, "QW1.Ans")  # a file, not a serial port
        with open(os.path.join(self.cwd, "DOOR.SYS"), "wb") as f:
            f.write(b"COM1:\r\n19200\r\n8\r\n4\r\n" + b"Y\r\n" * 4 + b"Town\r\nDee Node\r\n" + b"x\r\n" * 8 + b"30\r\n")
        door = harness.Door(["/DROP:" + self.cwd], self.cwd, env={"QUABBLER_COM1": device})
        try:
            self.assertEqual(door.wait_exit(), 1)
            self.assertEqual(harness.log_entries(self.cwd)[-1][1],
                             'QUABBLER_COM1="%s" cannot be opened: Inappropriate ioctl for device (node 4)' % device)
        finally:
            door.close()

    def read_only_door(self, log_writable):
        if os.geteuid() == 0 and SETPRIV is None:
            self.skipTest("setpriv is needed to run the door as a user without root's rights")
        log = os.path.join(self.cwd, "Quabbler.Log")
        if log_writable:
            open(log, "wb").close()
            os.chmod(log, 0o666)
        os.chmod(self.cwd, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        wrapper = as_board_user()
        program = harness.for_other_users(harness.BIN) if wrapper else None
        return harness.Door(["/PORT:0", "/F:Read", "/L:Only"], self.cwd, wrapper=wrapper, program=program)

    def test_an_unwritable_door_directory_is_named_in_the_log(self):
        door = self.read_only_door(log_writable=True)
        try:
            reason = os.path.join(self.cwd, "UserBase.Lck") + ": Permission denied (node 0)"
            wait_for_line(door, reason)
            self.assertEqual(door.wait_exit(), 2)
            entries = harness.log_entries(self.cwd)
            self.assertEqual(entries[-2][1], 'ERROR: Can\'t Lock UserBase "Quabbler.Usr"!')
            self.assertEqual(entries[-1][1], reason)
        finally:
            door.close()

    def test_an_unwritable_door_directory_without_a_log_says_so_on_the_terminal(self):
        door = self.read_only_door(log_writable=False)
        try:
            wait_for_line(door, os.path.join(self.cwd, "UserBase.Lck") + ": Permission denied (node 0)")
            wait_for_line(door, "Not logged: " + os.path.join(self.cwd, "Quabbler.Log") + ": Permission denied (node 0)")
            self.assertEqual(door.wait_exit(), 2)
            self.assertFalse(os.path.exists(os.path.join(self.cwd, "Quabbler.Log")))
        finally:
            door.close()

    def test_terminal_is_restored_after_exit(self):
        door = harness.Door([], self.cwd)
        try:
            door.wait_exit()
            self.assertEqual(door.console_settings(), door.saved_console)
        finally:
            door.close()


if __name__ == "__main__":
    unittest.main()
