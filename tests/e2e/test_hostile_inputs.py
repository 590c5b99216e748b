"""What a careless or hostile board, sysop or shell can hand the door: a
FIFO or a directory where a map belongs, a drop file path of thousands of
components, SIGHUP ignored by the parent, a name of 64 KB, a log that is a
directory, a levels file of 10,000 lines, the wall clock stepped while a
level runs. None of them hangs, crashes or floods the log; each is named."""

import glob
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import harness

SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))
LIBFAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") +
                               glob.glob("/usr/lib/faketime/libfaketime.so.1"))), None)
# A parent that ignores SIGHUP before it starts the door, as nohup does.
IGNORING_SIGHUP = [sys.executable, "-c",
                   "import os, signal, sys; signal.signal(signal.SIGHUP, signal.SIG_IGN); "
                   "os.execv(sys.argv[1], sys.argv[1:])"]
EXIT_FATAL = 2
EXIT_USAGE = 3


class HostileInputsTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        self.addCleanup(shutil.rmtree, self.cwd, True)

    def door(self, args, **kwargs):
        door = harness.Door(args, self.cwd, **kwargs)
        self.addCleanup(door.close)
        return door

    def write(self, name, data):
        with open(os.path.join(self.cwd, name), "wb") as f:
            f.write(data)

    def quit_at_main_menu(self, door):
        door.to_main_menu()
        door.key(b"q", settle=0.3)
        self.assertEqual(door.wait_exit(), 0)

    def messages(self):
        return harness.log_messages(self.cwd)

    def test_a_fifo_or_a_directory_as_a_map_is_named_and_skipped(self):
        self.write("Quabbler.Lvs", b"1.1 0 1\r\ncellar.map 1 1\r\nvault.map 2 1\r\n")
        os.mkfifo(os.path.join(self.cwd, "cellar.map"))
        os.mkdir(os.path.join(self.cwd, "vault.map"))
        os.mkfifo(os.path.join(self.cwd, "TopTen.Scr"))  # read for the bulletins at the end
        self.quit_at_main_menu(self.door(["/PORT:0", "/F:Pipe", "/L:Map"]))
        messages = self.messages()
        self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(self.cwd, "TopTen.Scr")).st_mode))
        self.assertIn("Level 2 skipped: cellar.map: is not a regular file, not a map file", messages)
        self.assertIn("Level 3 skipped: vault.map: is a directory, not a map file", messages)
        checked = subprocess.run([SYSOP, "check", self.cwd], capture_output=True, timeout=60)
        out = checked.stdout.decode()
        self.assertEqual(checked.returncode, 1, out)
        self.assertIn("is not a regular file, not a map file; the door skips the level", out)
        self.assertIn("is a directory, not a map file; the door skips the level", out)

    def test_a_drop_path_of_25000_components_gives_the_usage_screen(self):
        deep = "a/" * 25000 + "DOOR.SYS"
        for option in ("/DROP:", "/DOOR32:", "/DOR:", "/CHAIN:"):
            door = self.door([option + deep])
            self.assertEqual(door.wait_exit(), EXIT_USAGE, option)
            self.assertIn("INVALID PARAMETERS!", door.local.text(), option)

    def test_sighup_ends_the_call_when_the_parent_ignored_it(self):
        door = self.door(["/PORT:1", "/F:No", "/L:Hup"], caller=True, wrapper=IGNORING_SIGHUP)
        door.to_main_menu(side="remote")
        door.key(b"p", side="remote", settle=0.5)
        door.wait_for("Health", side="remote")
        os.kill(door.pid, signal.SIGHUP)
        self.assertEqual(door.wait_exit(timeout=5), EXIT_FATAL)
        self.assertEqual(self.messages()[-1], "ERROR: Carrier Lost!")

    def test_a_64_kb_name_is_cut_to_what_the_record_holds(self):
        name = "N" * 65536
        door = self.door(["/PORT:0", "/F:" + name, "/L:Long"])
        started = time.monotonic()
        door.wait_for("Press Any Key...", timeout=20)
        # The log-on animation types the 64 characters, not thousands.
        self.assertLess(time.monotonic() - started, 15)
        door.key(b" ", settle=0.5)
        door.wait_for("Main Menu")
        door.key(b"q", settle=0.3)
        self.assertEqual(door.wait_exit(), 0)
        kept = "N" * 64
        self.assertEqual([r["Name"] for r in harness.user_records(self.cwd)], [kept])
        messages = self.messages()
        self.assertIn("User Logon: " + kept + "  Node: 0", messages)
        self.assertIn("Log Out   : " + kept + "  Node: 0", messages)

    def test_a_log_that_is_a_directory_is_named_after_the_exit(self):
        log = os.path.join(self.cwd, "Quabbler.Log")
        os.mkdir(log)
        door = self.door(["/PORT:0", "/F:No", "/L:Log"])
        door.to_main_menu()
        door.key(b"q", settle=0.3)
        self.assertEqual(door.wait_exit(), 0)
        door.pump(0.3)
        # Printed on the terminal after the exit, folded between words (and
        # a path longer than a row cut at its edge): compared without blanks.
        shown = "".join("".join(door.local.row(r).split()) for r in range(1, 26))
        line = "".join(("Not logged: " + log + ": Is a directory (node 0)").split())
        self.assertEqual(shown.count(line), 1, shown)
        self.assertEqual(os.listdir(log), [])

    def test_a_levels_file_of_10000_lines_is_named_once_until_it_changes(self):
        lines = [b"1.1 0 1"] + [b"9.1 0 1"] * 9999
        self.write("Quabbler.Lvs", b"\r\n".join(lines) + b"\r\n")
        stopped = ('"Quabbler.Lvs" line 257: reading stopped, the table holds 256 levels '
                   '(9744 more level line(s) not read)')

        def start_up():
            self.quit_at_main_menu(self.door(["/PORT:0", "/F:Many", "/L:Lines"]))
            messages = self.messages()
            return (messages.count(stopped), sum(" skipped: " in m for m in messages))

        self.assertEqual(start_up(), (1, 255))
        self.assertEqual(start_up(), (1, 255))  # the same file: nothing again
        size = os.path.getsize(os.path.join(self.cwd, "Quabbler.Log"))
        self.assertLess(size, 100000)
        # The sysop saves the file again: the notices are logged again.
        stamp = time.time() + 10
        os.utime(os.path.join(self.cwd, "Quabbler.Lvs"), (stamp, stamp))
        self.assertEqual(start_up(), (2, 510))

    @unittest.skipUnless(LIBFAKETIME, "libfaketime is not installed")
    @unittest.skipIf(os.environ.get("QUABBLER_SANITIZE"), "faketime hangs a sanitizer build")
    def test_a_level_takes_the_seconds_it_took_whatever_the_wall_clock_does(self):
        folder = tempfile.mkdtemp(prefix="quabbler-clock-")
        self.addCleanup(shutil.rmtree, folder, True)
        offset = os.path.join(folder, "offset")

        def set_offset(value):
            with open(offset + ".new", "w") as f:
                f.write(value + "\n")
            os.rename(offset + ".new", offset)

        env = {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": offset,
               "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        for step in ("+1h", "-1h", "-1d"):
            set_offset("+0")
            door = self.door(["/PORT:1", "/F:Clock", "/L:Step"], caller=True, env=env)
            door.to_main_menu(side="remote")
            door.key(b"p", side="remote", settle=0.5)
            door.wait_for("Health", side="remote")
            started = time.monotonic()
            set_offset(step)
            door.pump(1.5)
            door.key(b"q", side="remote", settle=0.5)
            took = time.monotonic() - started
            door.wait_for("Main Menu", side="remote")
            door.key(b"q", side="remote")
            self.assertEqual(door.wait_exit(), 0)
            played = [m for m in self.messages() if m.startswith("Level Play: ")][-1]
            seconds = int(re.search(r"Seconds: (-?\d+)$", played).group(1))
            self.assertGreaterEqual(seconds, 1, (step, played))
            self.assertLessEqual(seconds, took + 1, (step, played))


if __name__ == "__main__":
    unittest.main()
