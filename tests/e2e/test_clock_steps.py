"""A wall clock set under the running program (a DST change, an operator or
a time daemon stepping it): the call goes on with its time limit and its time
left as they were, and the log shows the time the clock shows.

libfaketime, told to read its offset from a file every time the clock is
read, steps the wall clock alone; the monotonic clock runs on untouched."""

import datetime
import glob
import os
import re
import tempfile
import time
import unittest

import harness

LIBFAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") +
                               glob.glob("/usr/lib/faketime/libfaketime.so.1") +
                               glob.glob("/usr/local/lib/faketime/libfaketime.so.1"))), None)


def seconds_of(text):
    hours, minutes, seconds = (int(part) for part in text.split(":"))
    return hours * 3600 + minutes * 60 + seconds


@unittest.skipUnless(LIBFAKETIME, "libfaketime is not installed")
@unittest.skipIf(os.environ.get("QUABBLER_SANITIZE"), "faketime hangs a sanitizer build")
class ClockStepTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        self.offset_file = os.path.join(tempfile.mkdtemp(prefix="quabbler_clock_"), "offset")
        self.set_offset("+0")

    def set_offset(self, offset):
        # Replaced whole, so that a reading never finds the file half written.
        with open(self.offset_file + ".new", "w") as f:
            f.write(offset + "\n")
        os.rename(self.offset_file + ".new", self.offset_file)

    def time_left(self, door):
        door.pump(1.2)  # the status line's next second has been drawn
        field = door.local.row(25)[54:62]
        self.assertRegex(field, r"^\d\d:\d\d:\d\d$")
        return seconds_of(field)

    def test_steps_of_an_hour_move_neither_the_limit_nor_the_time_left(self):
        env = {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": self.offset_file,
               "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        door = harness.Door(["/PORT:1", "/F:Clock", "/L:Steps", "/MIN:3"], self.cwd, caller=True, env=env)
        self.addCleanup(door.close)
        door.wait_for("Press Any Key...", side="remote", timeout=20)
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        before = self.time_left(door)
        started = time.monotonic()
        self.assertGreater(before, 120)

        # An hour forward: the old door saw its end time long past.
        self.set_offset("+1h")
        after_forward = self.time_left(door)
        self.assertIsNone(door.poll_exit(), door.local.text())
        # An hour back from the real time (two from the last step): the old
        # door gave the caller an hour more, or counted a day to its end.
        self.set_offset("-1h")
        after_back = self.time_left(door)
        self.assertIsNone(door.poll_exit(), door.local.text())
        elapsed = time.monotonic() - started
        for shown in (after_forward, after_back):
            self.assertLessEqual(shown, before)
            self.assertGreaterEqual(shown, before - elapsed - 2)

        # The log shows the clock's time of the moment: an hour behind.
        door.key(b"q", side="remote", settle=0)
        self.assertEqual(door.wait_exit(), 0)
        logged_at, message = harness.log_entries(self.cwd)[-1]
        self.assertTrue(message.startswith("Log Out"), message)
        logged = datetime.datetime.strptime(logged_at, "%m/%d/%Y   %H:%M:%S")
        expected = datetime.datetime.now() - datetime.timedelta(hours=1)
        self.assertLess(abs((logged - expected).total_seconds()), 5, logged_at)
        self.assertRegex(logged_at, r"^\d\d/\d\d/\d{4}   ([01]\d|2[0-3]):[0-5]\d:[0-5]\d$")


if __name__ == "__main__":
    unittest.main()
