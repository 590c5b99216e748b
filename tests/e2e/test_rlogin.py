"""Callers that other boards send over rlogin (QUABBLER_COM1=rlogin:<fd>,
as a socket unit or inetd hands the connection over): the handshake in
each form boards send, two boards' callers of one alias kept apart, and
every call a board cannot make refused with one line and a log entry,
nothing else written."""

import os
import re
import shutil
import socket
import subprocess
import time
import unittest

import calls
import harness

DOVE_SECRET = b"dove-nest-secret-0123"
OWL_SECRET = b"owl-roost-secret-4567"
SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))
BOARDS_INI = """; boards that send callers here
[Board DOVE]
Name=Dove's Nest
Secret=%s
Allow=127.0.0.1
Minutes=20

[Board OWL]
Name=Owl Roost
Secret=%s
Allow=::1, 127.0.0.0/8
Minutes=45

[Board FAR]
Name=Far Away
Secret=far-away-secret-89ab
Allow=192.0.2.0/24 2001:db8::/32
""" % (DOVE_SECRET.decode(), OWL_SECRET.decode())


def handshake(secret, user, terminal):
    return b"\0" + secret + b"\0" + user + b"\0" + terminal + b"\0"


class RloginTest(harness.DoorTest):
    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.cwd, True)
        with open(os.path.join(self.cwd, "Boards.Ini"), "w") as f:
            f.write(BOARDS_INI)
        os.chmod(os.path.join(self.cwd, "Boards.Ini"), 0o600)  # it holds the secrets

    def connect(self, screen_encoding="cp437", family=socket.AF_INET):
        """A board's connection to the door: the door gets the accepted
        socket as an rlogin line, the test keeps the board's end."""
        host = "::1" if family == socket.AF_INET6 else "127.0.0.1"
        with socket.socket(family) as server:
            server.bind((host, 0))
            server.listen(1)
            board = socket.create_connection(server.getsockname()[:2])
            accepted, _ = server.accept()
        fd = accepted.detach()
        door = self.start(["/PORT:1"], env={"QUABBLER_COM1": "rlogin:%d" % fd}, pass_fds=[fd],
                          caller_fd=board.detach(), remote_screen=harness.Screen(screen_encoding))
        os.close(fd)
        return door

    def send(self, door, data, settle=0.2):
        os.write(door.caller_fd, data)
        door.pump(settle)

    def play_and_quit(self, door):
        door.to_main_menu(side="remote")
        door.key(b"p", side="remote", settle=1.0)
        door.wait_for("Health", side="remote")
        door.key(b"66", side="remote", settle=0.4)
        door.key(b"Q", side="remote", settle=0.8)
        door.wait_for("Main Menu", side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)

    def test_two_boards_callers_of_one_alias_play_and_are_kept_apart(self):
        # The door-party form in one piece, from a BBS terminal (code page 437).
        door = self.connect()
        self.send(door, handshake(DOVE_SECRET, b"[DOVE]bob", b"ansi-bbs/38400"))
        door.wait_for("Press Any Key...", side="remote")
        self.assertEqual(door.remote.raw[:1], b"\0")
        self.assertIn("User: [DOVE]BOB", door.local.row(24))
        self.assertRegex(door.local.row(25), r"TimeLeft: *00:(19:[0-5]\d|20:00)")  # the board's Minutes=
        self.assertNotIn("Which line looks right?", door.remote.text())
        # This one wins level 1: the top ten and the bulletins show the
        # caller with the board's name.
        door.to_main_menu(side="remote")
        calls.win_level_1(door, side="remote", settle=1.0)
        calls.leave_the_box(door, side="remote", settle=0.8)
        self.assertEqual(door.quit_from_main_menu(), 0)
        top_ten = harness.read(os.path.join(self.cwd, "TopTen.Scr"))
        self.assertEqual(top_ten[1:1 + top_ten[0]], b"[DOVE]BOB")
        self.assertRegex(harness.read(os.path.join(self.cwd, "QW_Scores.Txt")),
                         rb" 1 +\d+ BOB \(Dove's Nest\) +\r\n")

        # Synchronet's rlogin_gate, the handshake in pieces over IPv6 where
        # the machine has it, from a UTF-8 terminal: the glyphs come as UTF-8.
        family = socket.AF_INET6 if socket.has_ipv6 and self.ipv6_loopback() else socket.AF_INET
        door = self.connect("utf-8", family)
        for piece in (b"\0", OWL_SECRET + b"\0", b"[OWL]Bob\0", b"xterm-256color/115200\0"):
            self.send(door, piece, settle=0.3)
        door.wait_for("Press Any Key...", side="remote")
        self.assertEqual(door.remote.raw[:1], b"\0")
        self.assertIn("\u2502".encode(), bytes(door.remote.raw))  # the status line's bar as UTF-8
        self.assertNotIn(b"\xb3", bytes(door.remote.raw)[1:])
        self.play_and_quit(door)

        self.assertEqual([(r["Name"], r["LevelsCompleted"]) for r in harness.user_records(self.cwd)],
                         [("[DOVE]BOB", 1), ("[OWL]BOB", 0)])
        shown = subprocess.run([SYSOP, "--dir", self.cwd, "show", "[DOVE]BOB"], capture_output=True, timeout=60)
        self.assertIn(b"Shown as:          BOB (Dove's Nest) (a caller the board sends)\n", shown.stdout)
        logons = [m for m in harness.log_messages(self.cwd) if m.startswith("User Logon")]
        self.assertEqual(logons, ["User Logon: [DOVE]BOB  Node: 0", "User Logon: [OWL]BOB  Node: 0"])

    def ipv6_loopback(self):
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
            return True
        except OSError:
            return False

    def test_calls_a_board_cannot_make_are_refused_logged_and_write_nothing(self):
        before = sorted(os.listdir(self.cwd))
        # The slow one first: it waits out its 30 seconds while the others run.
        slow = self.connect()
        self.send(slow, b"\0" + DOVE_SECRET)
        cases = [
            (handshake(b"not-the-secret-at-all", b"[DOVE]bob", b"ansi/9600"), "the board's secret is wrong.",
             'rlogin Refused: from 127.0.0.1, user "[DOVE]bob" (wrong secret for DOVE)'),
            (handshake(DOVE_SECRET, b"[CROW]bob", b"ansi/9600"), "this board is not known here.",
             'rlogin Refused: from 127.0.0.1, user "[CROW]bob" (unknown board tag "CROW")'),
            (handshake(b"far-away-secret-89ab", b"[FAR]bob", b"ansi/9600"),
             "calls from this address are not allowed.",
             'rlogin Refused: from 127.0.0.1, user "[FAR]bob" (address not allowed for FAR)'),
            (handshake(DOVE_SECRET, b"bob", b"ansi/9600"), "the user name must be [TAG]alias.",
             # Neither user name is shown: either may be a secret.
             'rlogin Refused: from 127.0.0.1 (no [TAG]alias)'),
        ]
        for data, said, logged in cases:
            with self.subTest(logged):
                door = self.connect()
                self.send(door, data)
                door.wait_for(said, side="remote")
                self.assertEqual(door.wait_exit(), 1)
                # The answer's NUL, then the one line (its colours aside).
                self.assertEqual(re.sub(rb"\x1b\[[0-9;]*m", b"", bytes(door.remote.raw)),
                                 b"\0Quabbler: " + said.encode() + b"\r\n")
                self.assertEqual(harness.log_messages(self.cwd)[-1], logged)
        with self.subTest("an overlong field"):
            door = self.connect()
            self.send(door, b"\0" + b"x" * 200)
            self.assertEqual(door.wait_exit(), 1)
            self.assertEqual(bytes(door.remote.raw), b"")
            self.assertIn("the rlogin handshake's client user name is longer than 128 bytes from 127.0.0.1",
                          harness.log_messages(self.cwd)[-1])
        with self.subTest("a handshake that never ends"):
            self.assertEqual(slow.wait_exit(timeout=40), 1)
            self.assertEqual(bytes(slow.remote.raw), b"")
            self.assertIn("no complete rlogin handshake from 127.0.0.1 within 30 s",
                          harness.log_messages(self.cwd)[-1])
        log = harness.read(os.path.join(self.cwd, "Quabbler.Log"))
        for secret in (DOVE_SECRET, b"not-the-secret-at-all", b"far-away-secret-89ab"):
            self.assertNotIn(secret, log)
        # The one file a refused call leaves besides the log: the door's
        # count of calls at once, empty of calls now.
        self.assertEqual(sorted(os.listdir(self.cwd)), sorted(before + ["Calls.Lck", "Quabbler.Log"]))


if __name__ == "__main__":
    unittest.main()
