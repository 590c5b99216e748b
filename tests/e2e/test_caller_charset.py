"""Each caller's glyphs in the character set their terminal shows: a telnet
client is asked (TERMINAL-TYPE, and CHARSET of RFC 2066) and its answer
chosen; one that says nothing gets code page 437 as before; a caller of
the door's own log-in whose side says nothing is asked once, on a line that
shows both, and the answer is kept; QUABBLER_CHARSET still decides for all."""

import os
import shutil
import socket
import time
import unittest

import harness
from test_boards import DO, DONT, SB, SE, WILL, WONT, TelnetScreen, iac

TTYPE, CHARSET = 24, 42
ASKED = [(DO, TTYPE), (WILL, CHARSET)]
BAR_UTF8 = "\u2502".encode()  # the status line's bar, B3h in code page 437


class CallerCharsetTest(harness.DoorTest):
    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.cwd, True)

    def telnet_door(self, args, env=None, encoding="cp437"):
        ours, theirs = socket.socketpair()
        screen = TelnetScreen()
        screen.encoding = encoding
        environment = {"QUABBLER_COM1": "telnet:%d" % theirs.fileno()}
        environment.update(env or {})
        door = self.start(args, env=environment, pass_fds=[theirs.fileno()], caller_fd=ours.detach(),
                          remote_screen=screen)
        theirs.close()
        return door, screen

    def wait_commands(self, door, screen, wanted, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not all(c in screen.commands for c in wanted):
            self.assertLess(time.monotonic(), deadline, screen.commands)
            door.pump(0.02)

    def answer(self, door, screen, terminal, charset):
        """The client's side of the questions: its terminal type, and the
        character set it accepts (None: it refuses CHARSET)."""
        self.wait_commands(door, screen, ASKED)
        door.key(iac(WILL, TTYPE) + (iac(DO, CHARSET) if charset else iac(DONT, CHARSET)), side="remote", settle=0)
        wanted = [("sb", bytes([TTYPE, 1]))] + ([("sb", bytes([CHARSET, 1]) + b";UTF-8;IBM437")] if charset else [])
        self.wait_commands(door, screen, wanted)
        reply = iac(SB, TTYPE, 0) + terminal + iac(SE)
        if charset:
            reply += iac(SB, CHARSET, 2) + charset + iac(SE)
        door.key(reply, side="remote", settle=0)

    def test_a_telnet_client_that_says_what_it_shows_gets_it(self):
        cases = [(b"xterm-256color", b"UTF-8", "utf-8"), (b"ANSI", None, "cp437"),
                 (b"xterm", b"IBM437", "cp437"), (b"VT100", b"UTF-8", "utf-8")]
        for terminal, charset, expected in cases:
            with self.subTest(terminal=terminal, charset=charset):
                door, screen = self.telnet_door(["/PORT:1", "/F:Telnet", "/L:Guest"], encoding=expected)
                self.answer(door, screen, terminal, charset)
                door.wait_for("Press Any Key...", side="remote")
                raw = bytes(screen.raw)
                if expected == "utf-8":
                    self.assertIn(BAR_UTF8, raw)
                else:
                    self.assertNotIn(BAR_UTF8, raw)
                    self.assertIn(b"\xb3", raw)
                self.assertNotIn("Which line looks right?", screen.text())
                door.kill()

    def test_a_client_that_says_nothing_gets_code_page_437_and_a_forced_set_wins(self):
        door, screen = self.telnet_door(["/PORT:1", "/F:Telnet", "/L:Guest"])
        self.wait_commands(door, screen, ASKED)
        door.key(iac(WONT, TTYPE) + iac(DONT, CHARSET), side="remote", settle=0)
        door.wait_for("Press Any Key...", side="remote")
        self.assertIn(b"\xb3", bytes(screen.raw))
        door.kill()

        door, screen = self.telnet_door(["/PORT:1", "/F:Telnet", "/L:Guest"], env={"QUABBLER_CHARSET": "cp437"})
        door.wait_for("Press Any Key...", side="remote")
        self.assertNotIn((DO, TTYPE), screen.commands)
        self.assertIn(b"\xb3", bytes(screen.raw))
        door.kill()

    def test_a_log_in_caller_whose_side_says_nothing_is_asked_once(self):
        door, screen = self.telnet_door(["/PORT:1", "/LOGIN"], encoding="utf-8")
        self.wait_commands(door, screen, ASKED)
        door.key(iac(WONT, TTYPE) + iac(DONT, CHARSET), side="remote", settle=0.2)
        door.wait_for("Your name:", side="remote")
        for line in (b"Mary Ann", b"pa55word!", b"pa55word!"):
            door.key(line + b"\r", side="remote", settle=0.4)
        door.wait_for("Which line looks right?", side="remote")
        # Both forms of the same glyphs on the line; the UTF-8 one reads right here.
        raw = bytes(screen.raw)
        self.assertIn(b"  1) \xc9\xcd\xbb \xb0\xb1\xb2 \x03\x04   (code page 437)", raw)
        self.assertIn("  2) ╔═╗ ░▒▓ ♥♦   (UTF-8)".encode(), raw)
        door.key(b"2\r", side="remote", settle=0.3)
        door.wait_for("Press Any Key...", side="remote")
        self.assertIn(BAR_UTF8, bytes(screen.raw)[len(raw):])
        door.kill()

        door, screen = self.telnet_door(["/PORT:1", "/LOGIN"], encoding="utf-8")
        self.wait_commands(door, screen, ASKED)
        door.key(iac(WONT, TTYPE) + iac(DONT, CHARSET), side="remote", settle=0.2)
        door.wait_for("Your name:", side="remote")
        for line in (b"mary ann", b"pa55word!"):
            door.key(line + b"\r", side="remote", settle=0.4)
        door.wait_for("Press Any Key...", side="remote")
        self.assertNotIn("Which line looks right?", screen.text())
        self.assertIn(BAR_UTF8, bytes(screen.raw))


if __name__ == "__main__":
    unittest.main()
