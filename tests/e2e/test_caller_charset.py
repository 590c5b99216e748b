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
                 (b"xterm", b"IBM437", "cp437"), (b"VT100", b"UTF-8", "utf-8"),
                 (b"xterm-256color", None, "utf-8")]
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

    def test_the_terminal_type_is_asked_for_only_once_the_client_agrees(self):
        """RFC 1091: no SEND before the client's WILL TERMINAL-TYPE; none
        after a WONT, nor for a type the client gives unasked."""
        opening = [(WILL, 1), (WILL, 3), (WILL, 0), (DO, 0), (DO, TTYPE), (WILL, CHARSET)]
        send = ("sb", bytes([TTYPE, 1]))
        for agrees in (False, True):
            with self.subTest(agrees=agrees):
                door, screen = self.telnet_door(["/PORT:1", "/LOGIN"])
                self.wait_commands(door, screen, ASKED)
                door.pump(0.3)
                self.assertEqual(screen.commands, opening)
                unasked = iac(SB, TTYPE, 0) + b"XTERM" + iac(SE)
                answer = iac(WILL, TTYPE) if agrees else iac(WONT, TTYPE) + unasked
                door.key(answer + iac(DONT, CHARSET), side="remote", settle=0)
                door.wait_for("Your name:", side="remote")
                door.pump(0.3)
                self.assertEqual(screen.commands[len(opening):], [send] if agrees else [])
                # The unasked type told nothing: the caller is asked.
                if not agrees:
                    for line in (b"Mary Ann", b"pa55word!", b"pa55word!"):
                        door.key(line + b"\r", side="remote", settle=0.4)
                    door.wait_for("Which line looks right?", side="remote")
                door.kill()

    def test_a_real_telnet_client_agrees_before_it_is_asked(self):
        """Debian's telnet (netkit) with its option trace on: the door's
        SEND comes after the client's WILL, and its answer is taken."""
        telnet = shutil.which("telnet")
        if telnet is None:
            self.skipTest("no telnet client installed (Debian's telnet package)")
        from test_standalone import Listener
        listener = Listener()
        self.addCleanup(listener.close)
        listener.serve_one(harness.BIN, [harness.BIN, "/PORT:1", "/F:Telnet", "/L:Guest"], cwd=self.cwd,
                           environment={"QUABBLER_COM1": "telnet:0"}, stderr_to_socket=False)
        self.addCleanup(self.end_listener, listener)
        client = self.start([], program=telnet, env={"TERM": "xterm-256color"})
        client.key(b"toggle options\r", settle=0.2)
        client.key(b"open 127.0.0.1 %d\r" % listener.port, settle=0)
        client.wait_for("Press Any Key...", timeout=15)
        raw = bytes(client.local.raw)
        agreed = raw.find(b"SENT WILL TERMINAL TYPE")
        asked = raw.find(b"RCVD IAC SB TERMINAL-TYPE SEND")
        self.assertGreaterEqual(agreed, 0, raw[-2000:])
        self.assertGreater(asked, agreed, raw[-2000:])
        self.assertIn(BAR_UTF8, raw)  # xterm-256color: the door chose UTF-8
        client.kill()

    def end_listener(self, listener):
        try:
            if os.waitpid(listener.pid, os.WNOHANG)[0] == 0:
                os.kill(listener.pid, 9)
                os.waitpid(listener.pid, 0)
        except ChildProcessError:
            pass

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
