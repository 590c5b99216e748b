"""The program under the boards that run native doors on Linux today: the
caller on the program's standard streams through a pseudo-terminal, on an
inherited socket with or without telnet, started from a DOOR32.SYS; the
call's end when the board closes the line or signals; and UTF-8 for
terminals that take the program's bytes untranslated."""

import os
import pty
import re
import shutil
import signal
import socket
import termios
import time
import unittest

import harness

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, BINARY, TTYPE, NAWS = 1, 3, 0, 24, 31

# The program's offers when a telnet line opens.
OFFERS = [(WILL, ECHO), (WILL, SGA), (WILL, BINARY), (DO, BINARY)]

# How long a lost carrier may take to end the call: a second, and some room
# for a loaded machine.
CARRIER_LIMIT = 1.5

# The play screen's status panel once it is drawn whole.
PANEL = re.compile(r"Health \S.*Ammo: \d+ .*Score: \d+ ")

LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def iac(*codes):
    return bytes([IAC] + list(codes))


class GlyphScreen(harness.Screen):
    """A code page 437 terminal that draws the control-range bytes as glyphs,
    as the PC screen (and the program's UTF-8 output) does, except the ones
    the program's own sequences use."""

    def __init__(self):
        super().__init__("cp437")

    def feed(self, data):
        self.raw += data
        text = []
        for b in data:
            if b in (0x1B, 0x0D, 0x0A, 0x08, 0x07):
                text.append(chr(b))
            elif b < 0x20:
                text.append(LOW_GLYPHS[b])
            elif b == 0x7F:
                text.append("⌂")
            else:
                text.append(bytes([b]).decode("cp437"))
        self.stream.feed("".join(text))


class TelnetScreen(harness.Screen):
    """The caller's screen behind a telnet client: the program's telnet
    commands are taken out of the stream and kept in `commands` (a doubled
    FFh is the byte FFh); whatever follows an IAC that is no command is kept
    in `stray`."""

    def __init__(self):
        super().__init__("cp437")
        self.commands = []
        self.stray = []
        self._state = "data"
        self._verb = None
        self._sub = bytearray()

    def feed(self, data):
        plain = bytearray()
        for b in data:
            if self._state == "data":
                if b == IAC:
                    self._state = "iac"
                else:
                    plain.append(b)
            elif self._state == "iac":
                self._state = "data"
                if b == IAC:
                    plain.append(IAC)
                elif b in (WILL, WONT, DO, DONT):
                    self._verb = b
                    self._state = "option"
                elif b == SB:
                    self._sub = bytearray()
                    self._state = "sub"
                else:
                    self.stray.append(b)
            elif self._state == "option":
                self.commands.append((self._verb, b))
                self._state = "data"
            elif self._state == "sub":
                if b == IAC:
                    self._state = "subiac"
                else:
                    self._sub.append(b)
            elif self._state == "subiac":
                self._state = "sub"
                if b == SE:
                    self.commands.append(("sb", bytes(self._sub)))
                    self._state = "data"
                else:
                    self._sub.append(b)
        super().feed(bytes(plain))


def still_part(screen):
    """The screen without the time left at column 70 of row 23, which moves
    on between two runs."""
    return [screen.row(r) for r in range(1, 23)] + [screen.row(23)[:69]]


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def door32_sys(path, comm_type, handle, name, node, minutes=30, line_end="\r\n"):
    lines = [str(comm_type), str(handle), "38400", "Some BBS 1.0", "7", name, "alias", "100", str(minutes),
             "1", str(node)]
    with open(path, "wb") as f:
        f.write(line_end.join(lines).encode("cp437") + line_end.encode())


class BoardsTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    # --- ways a board connects the caller --------------------------------
    def stdio_pty_door(self, args, env=None):
        """The caller on a pseudo-terminal that is the program's standard
        input and output, cooked and echoing as a board leaves it."""
        master, slave = pty.openpty()
        self.found = termios.tcgetattr(master)
        door = harness.Door(args, self.cwd, env=env, stdio=slave, caller_fd=master)
        door.caller_slave = slave  # closed with the caller's side
        self.addCleanup(door.close)
        return door

    def socket_door(self, args, kind="socket", env=None, screen=None):
        """The caller on a socket the program inherits; `kind` "socket" or
        "telnet" names it in QUABBLER_COM1, None leaves that to the caller."""
        ours, theirs = socket.socketpair()
        fd = theirs.fileno()
        environment = dict(env or {})
        if kind:
            environment["QUABBLER_COM1"] = "%s:%d" % (kind, fd)
        self.door_socket = fd
        door = harness.Door(args, self.cwd, env=environment, pass_fds=[fd], caller_fd=ours.detach(),
                            remote_screen=screen)
        theirs.close()  # the program holds the line now
        self.addCleanup(door.close)
        return door

    # --- a call -------------------------------------------------------------
    def at_main_menu(self, door, key=b" "):
        door.wait_for("Press Any Key...", side="remote")
        door.key(key, side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        self.users_before = harness.read(os.path.join(self.cwd, "Quabbler.Usr"))

    def play_and_quit(self, door, key=b" "):
        """From the title through a short game to Quit."""
        self.at_main_menu(door, key)
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        door.keys([b"6", b"6", b"4", b"8"], side="remote", gap=0.2)
        door.key(b"Q", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(b"q", side="remote", settle=0)
        door.wait_for("Returning you to your regularly scheduled BBS...", side="remote")
        self.assertEqual(door.wait_exit(), 0)

    def wait_until(self, door, done, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not done():
            self.assertLess(time.monotonic(), deadline, "no " + what)
            door.pump(0.05)
        door.pump(0.3)

    def assert_same_as_local(self, door):
        # Both screens drawn whole: the same, or what differs when they stop.
        door.settle_until(lambda: all(door.remote.row(r) == door.local.row(r) for r in range(1, 24)))
        for row in range(1, 24):
            self.assertEqual(door.remote.row(row), door.local.row(row), "row %d" % row)

    def assert_console_headless(self, door):
        """Nothing of the console reached the operator's terminal (standard
        error): only the closing words, as plain lines after the call."""
        shown = bytes(door.local.raw)
        self.assertNotIn(b"\x1b", shown)
        self.assertNotIn(b"\a", shown)
        self.assertTrue(shown.endswith(b"Quabbler ver 1.11\r\nReturning you to your regularly scheduled BBS...\r\n"),
                        shown)

    def assert_carrier_lost(self, door, since):
        self.assertEqual(door.wait_exit(), 2)
        self.assertLess(time.monotonic() - since, CARRIER_LIMIT)
        entries = harness.log_entries(self.cwd)
        self.assertEqual(entries[-1][1], "ERROR: Carrier Lost!")
        self.assertFalse(any(m.startswith("Log Out") for _, m in entries))
        self.assertEqual(harness.read(os.path.join(self.cwd, "Quabbler.Usr")), self.users_before)

    # --- the standard streams ------------------------------------------------
    def test_caller_on_the_standard_streams_plays_to_quit(self):
        door = self.stdio_pty_door(["/PORT:1", "/F:Pty", "/L:Caller"], env={"QUABBLER_COM1": "stdio"})
        door.wait_for("Press Any Key...", side="remote")
        # The program made the caller's terminal raw for the call...
        running = termios.tcgetattr(door.caller_fd)
        self.assertEqual(running[3] & (termios.ECHO | termios.ICANON | termios.ISIG), 0)
        self.assertEqual(self.found[3] & termios.ECHO, termios.ECHO)
        self.play_and_quit(door)
        # ...and gave it back as it found it.
        self.assertEqual(termios.tcgetattr(door.caller_fd), self.found)
        # The operator's console stayed headless: the caller's terminal is
        # the program's only one.
        self.assert_console_headless(door)
        entries = harness.log_entries(self.cwd)
        messages = [re.sub(r"Score: \d+  Seconds: \d+$", "Score: S  Seconds: T", m) for _, m in entries]
        self.assertEqual(messages,
                         ["User Logon: PTY CALLER  Node: 0",
                          'Level Play: PTY CALLER  Node: 0  Level: 1 "A Walk In The Park"  Map: 1.Park  '
                          "Outcome: quit  Score: S  Seconds: T",
                          "Log Out   : PTY CALLER  Node: 0"])

    def test_caller_socket_as_the_standard_streams(self):
        # As inetd or a socket-activated service starts a program.
        ours, theirs = socket.socketpair()
        door = harness.Door(["/PORT:1", "/F:Inet", "/L:Caller"], self.cwd, env={"QUABBLER_COM1": "stdio"},
                            stdio=theirs.fileno(), caller_fd=ours.detach())
        theirs.close()
        self.addCleanup(door.close)
        self.play_and_quit(door)
        self.assert_console_headless(door)

    # --- sockets ---------------------------------------------------------------
    def test_caller_on_a_socket_plays_to_quit(self):
        door = self.socket_door(["/PORT:1", "/F:Sock", "/L:Caller"])
        self.at_main_menu(door)
        self.assert_same_as_local(door)
        # Every byte as the program sent it: the screen files' code page 437
        # graphics arrive as themselves.
        self.assertIn(b"\xdb", door.remote.raw)
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        door.key(b"Q", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(b"q", side="remote", settle=0)
        self.assertEqual(door.wait_exit(), 0)

    def test_caller_on_a_telnet_socket_plays_to_quit(self):
        screen = TelnetScreen()
        door = self.socket_door(["/PORT:1", "/F:Telnet", "/L:Caller"], kind="telnet", screen=screen)
        door.wait_for("Press Any Key...", side="remote")
        self.assertEqual(screen.commands[:4], OFFERS)
        # The caller's client agrees, offers what it has, and talks on.
        door.key(iac(DO, ECHO) + iac(DO, SGA) + iac(DO, BINARY) + iac(WILL, BINARY) + iac(WILL, NAWS) +
                 iac(SB, NAWS, 0, 80, 0, 25) + iac(SE) + iac(DO, TTYPE) + iac(241), side="remote", settle=0.5)
        # A flood of negotiation, commands, an endless subnegotiation: none of
        # it is a key, so the title still waits for one.
        flood = (iac(DO, NAWS) + iac(241) + iac(WONT, ECHO)) * 2000 + iac(SB, TTYPE) + b"z" * 40000 + iac(SE)
        door.key(flood, side="remote", settle=1.0)
        self.assertIn("Press Any Key...", door.remote.text())
        self.assertNotIn("Main Menu", door.remote.text())
        self.at_main_menu(door)
        self.assert_same_as_local(door)
        # Enter as telnet sends it (CR NUL) plays the first item; the NUL is
        # no key of its own (it would start an extended key and swallow the
        # "Q" below).
        door.key(b"\r\x00", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        door.keys([b"6", b"4"], side="remote", gap=0.2)
        door.key(b"Q", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(b"q", side="remote", settle=0)
        door.wait_for("Returning you to your regularly scheduled BBS...", side="remote")
        self.assertEqual(door.wait_exit(), 0)
        # Nothing but the offers, the questions about the caller's terminal
        # (TERMINAL-TYPE, CHARSET) and the refusals the caller asked for.
        self.assertEqual(screen.stray, [])
        # The client never said WILL TERMINAL-TYPE: no SEND.
        self.assertEqual(set(screen.commands[4:]), {(DO, TTYPE), (WILL, 42), (DONT, NAWS), (WONT, TTYPE), (WONT, NAWS)})

    def test_caller_on_a_connection_back_to_the_board(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        line = "telnet-tcp:127.0.0.1:%d" % listener.getsockname()[1]
        screen = TelnetScreen()
        door = harness.Door(["/PORT:1", "/F:Back", "/L:Caller", "/LINE:" + line], self.cwd, remote_screen=screen)
        self.addCleanup(door.close)
        connection, _ = listener.accept()
        door.caller_fd = connection.detach()
        self.play_and_quit(door)
        self.assertEqual(screen.commands[:4], OFFERS)
        self.assertEqual(screen.stray, [])

    # --- DOOR32.SYS -----------------------------------------------------------
    def test_door32_local_log_on(self):
        door32_sys(os.path.join(self.cwd, "door32.sys"), 0, 0, "Dee Local", 5, line_end="\n")
        door = harness.Door(["/DOOR32:" + self.cwd], self.cwd)
        self.addCleanup(door.close)
        local = door.wait_for("Press Any Key...")
        self.assertIn("Node: Local", local.row(25))
        self.assertIn("User: Dee Local", local.row(24))
        door.key(b" ", settle=0)
        door.wait_for("Main Menu")
        door.key(b"q", settle=0)
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(harness.log_entries(self.cwd)[0][1], "User Logon: Dee Local  Node: 5")

    def test_door32_serial_port(self):
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 1, 1, "Dee Serial", 6)
        door = harness.Door(["/DOOR32:" + os.path.join(self.cwd, "DOOR32.SYS")], self.cwd, caller=True)
        self.addCleanup(door.close)
        local = door.wait_for("Press Any Key...")
        self.assertIn("Node: 6", local.row(25))
        self.play_and_quit(door)
        self.assertEqual(harness.log_entries(self.cwd)[0][1], "User Logon: Dee Serial  Node: 6")

    def test_door32_telnet_socket(self):
        ours, theirs = socket.socketpair()
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 2, theirs.fileno(), "Dee Socket", 7)
        door = harness.Door(["/DOOR32:" + self.cwd], self.cwd, pass_fds=[theirs.fileno()], caller_fd=ours.detach())
        theirs.close()
        self.addCleanup(door.close)
        local = door.wait_for("Press Any Key...")
        self.assertIn("Node: 7", local.row(25))
        self.play_and_quit(door)
        self.assertEqual(harness.log_entries(self.cwd)[0][1], "User Logon: Dee Socket  Node: 7")

    def test_door32_telnet_without_a_handle_is_the_standard_streams(self):
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 2, -1, "Dee Stdio", 8)
        door = self.stdio_pty_door(["/DOOR32:" + self.cwd])
        self.play_and_quit(door)
        self.assertEqual(termios.tcgetattr(door.caller_fd), self.found)
        self.assertEqual(harness.log_entries(self.cwd)[0][1], "User Logon: Dee Stdio  Node: 8")

    def test_door32_that_names_no_usable_line_is_refused(self):
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        self.addCleanup(os.close, write_end)
        cases = [
            ("a handle that is not a socket", lambda p: door32_sys(p, 2, read_end, "Bad", 1), [read_end]),
            ("a handle that is not open", lambda p: door32_sys(p, 2, 250, "Bad", 1), []),
            ("a comm type out of range", lambda p: door32_sys(p, 3, 0, "Bad", 1), []),
            ("too few lines", lambda p: write_file(p, b"0\r\n0\r\n38400\r\nBBS\r\n1\r\nBad\r\n"), []),
        ]
        for what, write, fds in cases:
            with self.subTest(what):
                path = os.path.join(self.cwd, "DOOR32.SYS")
                write(path)
                door = harness.Door(["/DOOR32:" + path], self.cwd, pass_fds=fds)
                try:
                    self.assertEqual(door.wait_exit(), 3)
                finally:
                    door.close()
                entries = harness.log_entries(self.cwd)
                self.assertEqual(entries[-2][1], "ERROR: Invalid Params: /DOOR32:" + path + "  ")
                self.assertTrue(entries[-1][1].startswith("/DOOR32:" + path + ': DOOR32.SYS file "' + path + '" line '),
                                entries[-1][1])

    # --- the end of a call -------------------------------------------------------
    def test_board_closing_the_socket_is_a_lost_carrier(self):
        door = self.socket_door(["/PORT:1", "/F:Gone", "/L:Caller"])
        self.at_main_menu(door)
        since = time.monotonic()
        door.hang_up_caller()
        self.assert_carrier_lost(door, since)

    def test_board_closing_the_pseudo_terminal_is_a_lost_carrier(self):
        door = self.stdio_pty_door(["/PORT:1", "/F:Gone", "/L:Pty"], env={"QUABBLER_COM1": "stdio"})
        self.at_main_menu(door)
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        since = time.monotonic()
        door.hang_up_caller()
        self.assert_carrier_lost(door, since)

    def test_board_signals_are_a_lost_carrier(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig):
                self.cwd = harness.door_dir()
                door = self.socket_door(["/PORT:1", "/F:Signal", "/L:Caller"], kind="telnet", screen=TelnetScreen())
                self.at_main_menu(door)
                since = time.monotonic()
                os.kill(door.pid, sig)
                self.assert_carrier_lost(door, since)

    def test_board_signals_end_a_local_run_cleanly(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig):
                door = harness.Door(["/PORT:0", "/F:Local", "/L:Sysop"], self.cwd)
                try:
                    door.wait_for("Press Any Key...")
                    os.kill(door.pid, sig)
                    self.assertEqual(door.wait_exit(timeout=5), 255)
                    self.assertEqual(door.console_settings(), door.saved_console)
                finally:
                    door.close()

    # --- the caller's character set -----------------------------------------------
    def test_utf8_shows_the_same_screen_as_code_page_437(self):
        screens = {}
        # Both runs from the same copy of the screen files.
        first = harness.door_dir()
        for charset, screen in (("cp437", GlyphScreen()), ("utf8", harness.Screen("utf-8"))):
            self.cwd = harness.door_dir(with_data=False)
            for name in os.listdir(first):
                shutil.copy(os.path.join(first, name), self.cwd)
            door = self.socket_door(["/PORT:1", "/F:Char", "/L:Set"], env={"QUABBLER_CHARSET": charset},
                                    screen=screen)
            door.wait_for("Press Any Key...", side="remote")
            door.pump(0.5)
            title = still_part(screen)
            self.at_main_menu(door)
            door.pump(0.5)
            menu = still_part(screen)
            door.key(b"p", side="remote", settle=0)
            door.wait_for("Health", side="remote")
            self.wait_until(door, lambda: PANEL.search(screen.row(22)), "the status panel")
            play = [screen.row(r) for r in (1, 22)]  # frame and panel, not the critters
            door.key(b"Q", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote")
            door.key(b"q", side="remote", settle=0)
            self.assertEqual(door.wait_exit(), 0)
            screens[charset] = (title, menu, play, bytes(screen.raw))
        for part, name in enumerate(("title", "main menu", "play screen")):
            self.assertEqual(screens["utf8"][part], screens["cp437"][part], name)
        # The UTF-8 stream is UTF-8 through and through, and not the same
        # bytes as code page 437 (the screens have their graphics).
        screens["utf8"][3].decode("utf-8")
        self.assertNotEqual(screens["utf8"][3], screens["cp437"][3])
        self.assertIn("█", "".join(screens["utf8"][0] + screens["utf8"][1]))


if __name__ == "__main__":
    unittest.main()
