"""A caller who stops reading loses nothing: the door waits for the line and
every redraw arrives once the caller reads again, with the operator's Alt-H
prompt after it; and endings that nothing the caller does can hold up: a
hang-up, SIGHUP or SIGTERM during the log-on's animation of a long name ends
the call at once."""

import fcntl
import os
import signal
import struct
import termios
import time
import unittest

import harness

# The animation erases the name one character every 50 ms, twice: with this
# name it runs well over ten seconds.
LONG_FIRST = "Bartholomew-Maximilian-Theodore"
LONG_LAST = "Featherstonehaugh-Cholmondeley-Worthington"


def waiting_bytes(fd):
    """Bytes the program wrote to the caller's line that the caller has not read."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class StuckCallerTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def start(self, args):
        door = harness.Door(args, self.cwd, caller=True)
        self.addCleanup(door.close)
        return door

    def pump_local(self, door, seconds):
        """Reads the local console only: the caller's side stays unread."""
        caller_fd, door.caller_fd = door.caller_fd, None
        try:
            door.pump(seconds)
        finally:
            door.caller_fd = caller_fd

    def test_a_caller_who_stops_reading_gets_every_byte_when_reading_again(self):
        door = self.start(["/PORT:1", "/F:Never", "/L:Reads"])
        door.wait_for("Press Any Key...", side="remote", timeout=20)
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        door.pump(0.5)
        read_before = len(door.remote.raw)

        # From here the caller reads nothing and asks for redraws of the
        # whole screen (some 7.7 kB each) until the line and the door's queue
        # are full many times over: the door waits for the line.
        for _ in range(40):
            os.write(door.caller_fd, b"r")
            self.pump_local(door, 0.1)
        # (The count stops at the terminal's own buffer; the rest waits behind it.)
        self.assertGreaterEqual(waiting_bytes(door.caller_fd), 4000)
        self.assertIsNone(door.poll_exit())

        # The caller reads again: what was held arrives whole (more than
        # the door's 16 KB queue and the terminal's buffer hold together; the
        # game takes the last of the keys typed ahead), and the caller's
        # screen ends as the operator's (above the operator's own status lines).
        door.wait_until(lambda: all(door.remote.row(row) == door.local.row(row) for row in range(1, 24)),
                        "the caller's screen as the operator's", timeout=30)
        self.assertGreater(len(door.remote.raw) - read_before, 30000)
        self.assertIsNone(door.poll_exit())

        os.write(door.console_fd, harness.KEY_ALT_H)
        pressed = time.monotonic()
        while door.poll_exit() is None and time.monotonic() - pressed < 10:
            door.pump(0.02)
        self.assertLess(time.monotonic() - pressed, 1.0)
        self.assertEqual(door.exit_code, 2)
        self.assertEqual(harness.log_entries(self.cwd)[-1][1], "ERROR: SysOp pressed Alt-H")

    def ends_within_a_second_in_the_animation(self, end, message, code):
        door = self.start(["/PORT:1", "/F:" + LONG_FIRST, "/L:" + LONG_LAST])
        door.wait_for("Searching for", side="remote", timeout=20)
        door.pump(0.5)  # the erasing has begun
        end(door)
        ended = time.monotonic()
        while door.poll_exit() is None and time.monotonic() - ended < 40:
            door.pump(0.02)
        self.assertLess(time.monotonic() - ended, 1.0)
        self.assertEqual(door.exit_code, code)
        if message:
            self.assertEqual(harness.log_entries(self.cwd)[-1][1], "ERROR: " + message)

    def test_a_hang_up_during_the_log_on_animation(self):
        self.ends_within_a_second_in_the_animation(lambda door: door.hang_up_caller(), "Carrier Lost!", 2)

    def test_sighup_during_the_log_on_animation(self):
        self.ends_within_a_second_in_the_animation(
            lambda door: os.kill(door.pid, signal.SIGHUP), "Carrier Lost!", 2)

    def test_sigterm_during_the_log_on_animation(self):
        self.ends_within_a_second_in_the_animation(
            lambda door: os.kill(door.pid, signal.SIGTERM), "Carrier Lost!", 2)


if __name__ == "__main__":
    unittest.main()
