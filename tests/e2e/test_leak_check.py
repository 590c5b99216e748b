"""The sanitizer run sees what the door leaks. The door ends through
std::_Exit, which skips LeakSanitizer's own check at exit, so a sanitizer
build makes the check there; QUABBLER_TEST_LEAK makes that build leak a
block on purpose, and the check must report it, on every way the door ends.
Any other build ignores the variable."""

import glob
import os
import tempfile
import unittest

import harness

SANITIZED = bool(os.environ.get("QUABBLER_SANITIZE"))
# The exit code the sanitizer is told to end with when it finds a leak,
# told apart from every code of the door's own.
LEAK_EXIT = 23


class LeakCheckTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        # The reports of this test go to its own directory, not to the
        # sanitizer run's, where any report fails the run.
        self.reports = tempfile.mkdtemp(prefix="quabbler-leaks-")
        self.env = {"ASAN_OPTIONS": "log_path=%s/asan:detect_leaks=1:abort_on_error=0:exitcode=%d" % (self.reports, LEAK_EXIT)}

    def report(self):
        text = ""
        for path in glob.glob(os.path.join(self.reports, "asan*")):
            text += harness.read(path).decode("utf-8", "replace")
        return text

    def usage_screen(self, leak):
        """A command line the door refuses: the usage screen, exit code 3."""
        env = dict(self.env, QUABBLER_TEST_LEAK="1" if leak else "")
        door = harness.Door(["/NOTANOPTION"], self.cwd, env=env)
        try:
            return door.wait_exit()
        finally:
            door.close()

    def local_game(self, leak):
        """A local game left with Q from the main menu: exit code 0."""
        env = dict(self.env, QUABBLER_TEST_LEAK="1" if leak else "")
        door = harness.Door(["/PORT:0", "/F:Leak", "/L:Test"], self.cwd, env=env)
        try:
            door.to_main_menu()
            door.key(b"q", settle=0)
            return door.wait_exit()
        finally:
            door.close()

    def test_each_ending_is_checked(self):
        for ending, normal_exit in ((self.usage_screen, 3), (self.local_game, 0)):
            for leak in (False, True):
                with self.subTest(ending=ending.__name__, leak=leak):
                    for path in glob.glob(os.path.join(self.reports, "*")):
                        os.remove(path)
                    code = ending(leak)
                    report = self.report()
                    if SANITIZED and leak:
                        self.assertEqual(code, LEAK_EXIT)
                        self.assertIn("ERROR: LeakSanitizer: detected memory leaks", report)
                        self.assertIn("4096 byte(s) leaked in 1 allocation(s)", report)
                    else:
                        # No leak but the one asked for, and a build without
                        # the sanitizer never leaks on request.
                        self.assertEqual(code, normal_exit, report)
                        self.assertEqual(report, "")


if __name__ == "__main__":
    unittest.main()
