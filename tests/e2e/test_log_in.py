"""The door's own log-in (/LOGIN) for callers with no board: a caller
registers a name and password, hangs up, logs in again and finds their
progress; wrong passwords end the call and make the next try wait; the
password file keeps nothing a password could be read from."""

import base64
import binascii
import os
import shutil
import stat
import subprocess
import time
import unittest

import calls
import harness

NAME = "Alice Liddell"
PASSWORD = b"sesame-street-42"
LOG_IN = ["/PORT:1", "/LOGIN"]
FAKETIME = shutil.which("faketime")
SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))


class LogInTest(harness.DoorTest):
    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.cwd, True)

    def call(self):
        return self.start(LOG_IN, caller=True)

    def type_line(self, door, text):
        door.key(text + b"\r", side="remote", settle=0.3)

    def register(self, door, name=NAME.encode(), password=PASSWORD):
        door.wait_for("Your name:", side="remote")
        self.type_line(door, name)
        door.wait_for("is a new name.", side="remote")
        door.wait_for("Choose a password", side="remote")
        self.type_line(door, password)
        door.wait_for("The same password again:", side="remote")
        self.type_line(door, password)

    def wait_count(self, door, text, count, timeout=20.0):
        """Until `text` stands `count` times on the caller's screen."""
        deadline = time.monotonic() + timeout
        while door.remote.text().count(text) < count:
            self.assertLess(time.monotonic(), deadline, door.remote.text())
            door.pump(0.05)

    def answer_charset(self, door, answer=b"1"):
        door.wait_for("Which line looks right?", side="remote")
        self.type_line(door, answer)

    def log_in(self, door, password=PASSWORD, name=NAME.encode()):
        door.wait_for("Your name:", side="remote")
        self.type_line(door, name)
        door.wait_for("Password:", side="remote")
        self.type_line(door, password)

    def test_a_caller_registers_hangs_up_and_finds_their_progress_again(self):
        door = self.call()
        self.register(door)
        self.answer_charset(door)
        door.to_main_menu(side="remote")
        self.assertIn("User: " + NAME, door.local.row(24))
        calls.win_level_1(door, side="remote", settle=1.0)
        calls.leave_the_box(door, side="remote", settle=0.8)
        door.hang_up_caller()
        self.assertEqual(door.wait_exit(), 2)
        self.assertEqual([(r["Name"], r["LevelsCompleted"]) for r in harness.user_records(self.cwd)], [(NAME, 1)])

        # Again, the name typed in other letters: the same caller, the
        # answer about the character set remembered.
        door = self.call()
        self.log_in(door, name=NAME.upper().encode())
        door.wait_for("Press Any Key...", side="remote")
        self.assertNotIn("Which line looks right?", door.remote.text())
        self.assertIn("User: " + NAME, door.local.row(24))
        door.key(b" ", side="remote", settle=0.6)
        door.wait_for("Main Menu", side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)
        records = harness.user_records(self.cwd)
        self.assertEqual([(r["Name"], r["LevelsCompleted"], r["CurrentLevel"]) for r in records],
                         [(NAME, 1, records[0]["CurrentLevel"])])
        messages = harness.log_messages(self.cwd)
        self.assertIn("New Caller: %s from local" % NAME, messages)
        self.assertEqual([m for m in messages if m.startswith("User Logon")],
                         ["User Logon: %s  Node: 0" % NAME] * 2)

    def test_wrong_passwords_end_the_call_and_slow_the_next_try(self):
        door = self.call()
        self.register(door)
        self.answer_charset(door)
        door.to_main_menu(side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)
        usr_before = harness.read(os.path.join(self.cwd, "Quabbler.Usr"))

        door = self.call()
        door.wait_for("Your name:", side="remote")
        self.type_line(door, NAME.encode())
        for attempt in range(3):
            self.wait_count(door, "Password:", attempt + 1)
            self.type_line(door, b"not-the-password-%d" % attempt)
            if attempt < 2:
                self.wait_count(door, "Wrong password.", attempt + 1)
        door.wait_for("Wrong password. Goodbye.", side="remote")
        self.assertEqual(door.wait_exit(), 1)
        failures = [m for m in harness.log_messages(self.cwd) if m.startswith("Log-in Failure")]
        self.assertEqual(failures, ["Log-in Failure: %s from local (wrong password)" % NAME] * 3)
        self.assertIn("Log-in Refused: %s from local (3 wrong passwords)" % NAME, harness.log_messages(self.cwd))
        self.assertEqual(harness.read(os.path.join(self.cwd, "Quabbler.Usr")), usr_before)

        # The next call waits before it asks for the password.
        door = self.call()
        door.wait_for("Your name:", side="remote")
        self.type_line(door, NAME.encode())
        door.wait_for("Please wait", side="remote")
        waited_from = time.monotonic()
        door.wait_for("Password:", side="remote", timeout=30)
        self.assertGreater(time.monotonic() - waited_from, 1.0)
        self.type_line(door, PASSWORD)
        door.wait_for("Press Any Key...", side="remote")
        door.key(b" ", side="remote", settle=0.6)
        door.wait_for("Main Menu", side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)

    def test_the_password_file_keeps_no_password_and_is_the_doors_alone(self):
        door = self.call()
        self.register(door)
        self.answer_charset(door, b"2")
        door.to_main_menu(side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)
        path = os.path.join(self.cwd, "Quabbler.Pwd")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        data = harness.read(path)
        hash_text, charset, name = data.decode("ascii").rstrip("\n").split("\t")
        self.assertEqual((charset, name), ("utf8", NAME))
        self.assertTrue(hash_text.startswith("$argon2id$v=19$m=32768,t=3,p=1$"), hash_text)
        forms = [PASSWORD, PASSWORD.upper(), PASSWORD[::-1], binascii.hexlify(PASSWORD),
                 base64.b64encode(PASSWORD), base64.b64encode(PASSWORD).rstrip(b"=")]
        for name in os.listdir(self.cwd):
            content = harness.read(os.path.join(self.cwd, name))
            for form in forms:
                self.assertNotIn(form, content, "%s holds %r" % (name, form))

    def test_names_the_log_in_refuses(self):
        # A board's caller already holds "Bob" (a record without a password);
        # "[X]Y" is the form of a board's caller sent over rlogin.
        door = self.start(["/PORT:0", "/F:Bob", "/L:"])
        door.to_main_menu()
        door.key(b"q", settle=0.5)
        self.assertEqual(door.wait_exit(), 0)
        door = self.call()
        door.wait_for("Your name:", side="remote")
        for typed, said in [(b"   ", "A name, please."),
                            (b"x" * 31, "At most 30 characters, please."),
                            (b"[DOVE]Eve", 'A name cannot begin with "[".'),
                            (b"bob", "That name belongs to a caller of a board.")]:
            door.remote.feed(b"\x1b[2J\x1b[H")
            self.type_line(door, typed)
            door.wait_for(said, side="remote")
        door.hang_up_caller()
        self.assertEqual(door.wait_exit(), 2)
        self.assertEqual([r["Name"] for r in harness.user_records(self.cwd)], ["BOB "])  # as /F: and /L: make it
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "Quabbler.Pwd")))

    def sysop(self, *arguments, stdin=b""):
        return subprocess.run([SYSOP, "--dir", self.cwd] + list(arguments), input=stdin,
                              capture_output=True, timeout=60)

    def test_the_sysop_sets_and_clears_a_callers_password(self):
        door = self.start(["/PORT:0", "/F:Bob", "/L:Board"])
        door.to_main_menu()
        door.key(b"q", settle=0.5)
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn(b"Password:          none\n", self.sysop("show", "BOB BOARD").stdout)

        done = self.sysop("password", "BOB BOARD", stdin=b"let-me-in-99\n")
        self.assertEqual((done.returncode, done.stdout), (0, b'"BOB BOARD" has a new password.\n'), done.stderr)
        self.assertIn(b"Password:          yes (logs in with /LOGIN)\n", self.sysop("show", "BOB BOARD").stdout)
        self.assertIn(b"With a password (the door's own log-in): BOB BOARD\n", self.sysop("list").stdout)
        self.assertIn(b'"has_password":true}', self.sysop("--json", "show", "BOB BOARD").stdout)
        door = self.call()
        self.log_in(door, name=b"bob board", password=b"let-me-in-99")
        self.answer_charset(door)
        door.to_main_menu(side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)
        self.assertEqual([r["Name"] for r in harness.user_records(self.cwd)], ["BOB BOARD"])

        cleared = self.sysop("password", "BOB BOARD", "--clear")
        self.assertEqual(cleared.returncode, 0, cleared.stderr)
        self.assertNotIn(b"With a password", self.sysop("list").stdout)
        door = self.call()
        door.wait_for("Your name:", side="remote")
        self.type_line(door, b"Bob Board")
        door.wait_for('"BOB BOARD" has no password now.', side="remote")
        door.wait_for("Choose a password", side="remote")
        for refused in ([SYSOP, "--dir", self.cwd, "password", "[DOVE]BOB"],
                        [SYSOP, "--dir", self.cwd, "password", "BOB BOARD"]):
            with self.subTest(refused):
                self.assertEqual(subprocess.run(refused, input=b"", capture_output=True, timeout=60).returncode, 1)
        door.kill()

        # Deleted, the caller takes the name's password along: it is free.
        self.assertEqual(self.sysop("password", "BOB BOARD", stdin=b"let-me-in-99\n").returncode, 0)
        self.assertEqual(self.sysop("delete", "BOB BOARD").returncode, 0)
        self.assertEqual(harness.read(os.path.join(self.cwd, "Quabbler.Pwd")), b"")

    @unittest.skipUnless(FAKETIME, "faketime is not installed")
    @unittest.skipIf(os.environ.get("QUABBLER_SANITIZE"), "faketime hangs a sanitizer build")
    def test_a_caller_who_types_nothing_at_the_log_in_is_let_go(self):
        # A clock twenty times as fast: the minute of silence takes three seconds.
        door = self.start(LOG_IN, caller=True, wrapper=[FAKETIME, "-f", "+0 x20"])
        door.wait_for("Your name:", side="remote")
        self.type_line(door, NAME.encode())
        door.wait_for("Choose a password", side="remote")
        door.wait_for("ERROR: User Inactivity TimeOut!", side="remote", timeout=30)
        self.assertEqual(door.wait_exit(), 2)
        self.assertEqual(sorted(os.listdir(self.cwd)), sorted(os.listdir(harness.DATA) + ["Quabbler.Log"]))


if __name__ == "__main__":
    unittest.main()
