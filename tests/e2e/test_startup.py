"""Start-up from the board's point of view: unusable options and a port
that is not there."""

import os
import unittest

import harness


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def test_no_options_shows_usage_and_exits_3(self):
        door = harness.Door([], self.cwd)
        try:
            self.assertEqual(door.wait_exit(), 3)
            entries = harness.log_entries(self.cwd)
            self.assertEqual(entries[-1][1], "ERROR: Invalid Params:   ")
        finally:
            door.close()

    def test_missing_port_fails_with_exit_1(self):
        door = harness.Door(["/PORT:1", "/F:Test", "/L:Caller"], self.cwd,
                            env={"QUABBLER_COM1": os.path.join(self.cwd, "no-such-tty")})
        try:
            door.wait_for("ERROR: Can't Initalize Fossil Port")
            self.assertEqual(door.wait_exit(), 1)
            self.assertEqual(harness.log_entries(self.cwd)[-1][1], "ERROR: Can't Initalize Fossil Port")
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
