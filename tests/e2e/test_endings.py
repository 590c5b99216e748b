"""How the program leaves the terminals it was given: every ending's message
stays readable on the operator's terminal after the exit (the program's
screen, drawn on the terminal's alternate screen, goes with it); a board
that hands the caller the standard streams never finds the local console's
codes there, even when the start fails; and a crash gives every terminal
back in the settings it was handed."""

import fcntl
import os
import pty
import re
import shutil
import signal
import termios
import unittest

import pyte

import harness

FAKETIME = shutil.which("faketime")

# The crash cases leave no core file behind.
NO_CORE = ["/bin/sh", "-c", 'ulimit -c 0 && exec "$0" "$@"']

# What the local console would send on starting: the alternate screen, the
# title, a scroll region, keypad mode and the bell.
CONSOLE_CODES = re.compile(rb"\x1b\[\?\d+[hl]|\x1b\]|\x1b\[\d*;\d*r|\x1b[=>]|\x07")


class AlternateScreen(pyte.Screen):
    """A terminal that keeps its alternate screen apart, as xterm does: what
    a program draws there is gone once it leaves it."""

    ALTERNATE = 1049

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.normal = None

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and self.ALTERNATE in modes:
            self.normal = ({y: dict(row) for y, row in self.buffer.items()}, self.cursor.x, self.cursor.y)
            self.erase_in_display(2)
            modes = tuple(m for m in modes if m != self.ALTERNATE)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and self.ALTERNATE in modes:
            if self.normal is not None:
                rows, x, y = self.normal
                self.buffer.clear()
                for line, row in rows.items():
                    self.buffer[line].update(row)
                self.cursor.x, self.cursor.y = x, y
                self.dirty.update(range(self.lines))
                self.normal = None
            modes = tuple(m for m in modes if m != self.ALTERNATE)
        super().reset_mode(*modes, **kwargs)


def on_operators_terminal(door):
    """The operator's terminal of `door` keeps its alternate screen apart."""
    door.local.screen = AlternateScreen(80, 25)
    door.local.stream = pyte.Stream(door.local.screen)
    return door


def door32_sys(path, comm_type, handle, name, node):
    lines = [str(comm_type), str(handle), "38400", "Some BBS 1.0", "7", name, "alias", "100", "30", "1", str(node)]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp437") + b"\r\n")


class EndingsTest(harness.DoorTest):

    def stdio_pty_door(self, args, env=None, wrapper=None):
        """The caller on a pseudo-terminal that is the program's standard
        input and output, cooked and echoing as a board leaves it; the
        operator's terminal has only the program's standard error."""
        master, slave = pty.openpty()
        self.found = termios.tcgetattr(master)
        door = self.start(args, env=env, stdio=slave, caller_fd=master, wrapper=wrapper)
        door.caller_slave = slave
        return door

    def assert_lines_after_exit(self, door, lines, gone):
        """After the exit the operator's terminal shows `lines`, in order and
        each at a row's start, and no longer the program's screen (`gone`)."""
        door.drain()
        rows = [door.local.row(r).rstrip() for r in range(1, 26)]
        at = 0
        for line in lines:
            while at < len(rows) and rows[at] != line:
                at += 1
            self.assertLess(at, len(rows), "%r not on the terminal after the exit:\n%s" % (line, "\n".join(rows)))
        self.assertNotIn(gone, door.local.text())

    def assert_text_after_exit(self, door, text):
        """After the exit the operator's terminal shows `text`, perhaps over
        several rows (blanks aside)."""
        door.drain()
        shown = re.sub(r"\s", "", "".join(door.local.row(r) for r in range(1, 26)))
        self.assertIn(re.sub(r"\s", "", text), shown)

    # --- messages that stay ------------------------------------------------------
    def test_usage_screen_stays(self):
        door = on_operators_terminal(self.start([]))
        self.assertEqual(door.wait_exit(), 3)
        self.assert_lines_after_exit(door, [
            "INVALID PARAMETERS!",
            " Usage :   QUABBLER /PORT:<n> [/Baud:xxxx] /F:<1stName> /L:<lastname>",
            "\"/Drop:\" is for Door.Sys drop files. Some other drop formats are supported.",
            "no /PORT: and no drop file (/DROP:, /DOR:, /CHAIN:, /DOOR32:) (node 0)",
        ], gone="Time Left")

    def test_port_that_cannot_be_opened(self):
        door = on_operators_terminal(self.start(["/PORT:1", "/F:No", "/L:Port"],
                                                env={"QUABBLER_COM1": os.path.join(self.cwd, "no-such-tty")}))
        self.assertEqual(door.wait_exit(), 1)
        self.assert_lines_after_exit(door, ["ERROR: Can't Initalize Fossil Port", "Quabbler.exe Aborting!!!"],
                                     gone="User: NO PORT")
        # The reason line between them stays too (wrapped as the screen had it).
        self.assert_text_after_exit(door, 'QUABBLER_COM1="%s" cannot be opened: No such file or directory (node 0)'
                                    % os.path.join(self.cwd, "no-such-tty"))

    def test_out_of_time(self):
        door = on_operators_terminal(self.start(["/PORT:0", "/F:No", "/L:Time", "/MIN:0"]))
        self.assertEqual(door.wait_exit(timeout=20), 2)
        self.assert_lines_after_exit(door, ["ERROR: User Out of Time!", "Quabbler.exe ABORTING!!!"],
                                     gone="User: NO TIME")

    @unittest.skipUnless(FAKETIME, "faketime is not installed")
    @unittest.skipIf(os.environ.get("QUABBLER_SANITIZE"), "faketime hangs a sanitizer build")
    def test_inactivity(self):
        # A clock twenty times as fast: the minute of silence takes three seconds.
        door = on_operators_terminal(self.start(["/PORT:0", "/F:Idle", "/L:Sysop"],
                                                wrapper=[FAKETIME, "-f", "+0 x20"]))
        self.assertEqual(door.wait_exit(timeout=40), 2)
        self.assert_lines_after_exit(door, ["ERROR: User Inactivity TimeOut!", "Quabbler.exe ABORTING!!!"],
                                     gone="User: IDLE SYSOP")

    def test_carrier_lost(self):
        door = on_operators_terminal(self.start(["/PORT:1", "/F:Lost", "/L:Caller"], caller=True))
        door.wait_for("Press Any Key...", side="remote")
        door.hang_up_caller()
        self.assertEqual(door.wait_exit(), 2)
        self.assert_lines_after_exit(door, ["ERROR: Carrier Lost!", "Quabbler.exe ABORTING!!!"],
                                     gone="User: LOST CALLER")

    def test_operators_alt_h(self):
        door = on_operators_terminal(self.start(["/PORT:1", "/F:Hung", "/L:Up"], caller=True))
        door.wait_for("Press Any Key...", side="remote")
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(harness.KEY_ALT_H)
        self.assertEqual(door.wait_exit(), 2)
        self.assert_lines_after_exit(door, ["ERROR: SysOp pressed Alt-H", "Quabbler.exe ABORTING!!!"],
                                     gone="User: HUNG UP")

    def test_exit_banner_stays(self):
        door = on_operators_terminal(self.start(["/PORT:0", "/F:Good", "/L:Bye"]))
        door.wait_for("Press Any Key...")
        door.key(b" ", settle=0)
        door.wait_for("Main Menu")
        door.key(b"q", settle=0)
        self.assertEqual(door.wait_exit(), 0)
        self.assert_lines_after_exit(door, ["Quabbler ver 1.11", "Returning you to your regularly scheduled BBS..."],
                                     gone="Main Menu")

    # --- the caller's standard streams -------------------------------------------
    def test_failing_start_sends_nothing_of_the_console_to_the_caller(self):
        door32 = os.path.join(self.cwd, "DOOR32.SYS")
        door32_sys(door32, 2, -1, "Dee Stdio", 4)
        cases = [
            ("the usage screen", ["/PORT:x"], {"QUABBLER_COM1": "stdio"}, 3, "INVALID PARAMETERS!",
             "/PORT:xisnotanumber(node0)"),
            ("a port that cannot be opened", ["/PORT:2", "/F:Bad", "/L:Port"],
             {"QUABBLER_COM1": "stdio", "QUABBLER_COM2": os.path.join(self.cwd, "no-such-tty")}, 1,
             "ERROR: Can't Initalize Fossil Port", "cannotbeopened:Nosuchfileordirectory(node0)"),
            ("DOOR32.SYS on the standard streams, a line that cannot be used", ["/DOOR32:" + door32, "/LINE:socket:250"],
             {}, 1, "ERROR: Can't Initalize Fossil Port", '/LINE:"socket:250"cannotbeused'),
        ]
        for what, args, env, code, message, reason in cases:
            with self.subTest(what):
                door = self.stdio_pty_door(args, env=env)
                self.assertEqual(door.wait_exit(), code)
                door.drain()
                sent = bytes(door.remote.raw)
                self.assertIsNone(CONSOLE_CODES.search(sent), sent)
                self.assertEqual(termios.tcgetattr(door.caller_fd), self.found)
                # The operator reads it on standard error, plain.
                errors = bytes(door.local.raw)
                self.assertIn(message.encode(), errors)
                # With the reason line the ending showed under it.
                self.assertIn(reason.encode(), re.sub(rb"\s", b"", errors))
                self.assertNotIn(b"\x1b", errors)
                door.close()

    def test_standard_error_on_the_callers_terminal_tells_the_caller_nothing(self):
        # As a board that runs the door under forkpty gives it the one
        # terminal as standard input, output and error: the usage screen is
        # the operator's, and the log has it.
        door = self.stdio_pty_door(["/PORT:x"], env={"QUABBLER_COM1": "stdio"},
                                   wrapper=["/bin/sh", "-c", 'exec "$0" "$@" 2>&1'])
        self.assertEqual(door.wait_exit(), 3)
        door.drain()
        self.assertEqual(bytes(door.remote.raw), b"")
        entries = harness.log_entries(self.cwd)
        self.assertEqual(entries[-2][1], "ERROR: Invalid Params: /PORT:x  ")
        self.assertEqual(entries[-1][1], "/PORT:x is not a number (node 0)")

    # --- crashes -------------------------------------------------------------------
    def test_crash_gives_the_board_its_terminal_back(self):
        for sig in (signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS):
            with self.subTest(signal=sig.name):
                door = self.stdio_pty_door(["/PORT:1", "/F:Crash", "/L:Caller"], env={"QUABBLER_COM1": "stdio"},
                                           wrapper=NO_CORE)
                door.wait_for("Press Any Key...", side="remote")
                running = termios.tcgetattr(door.caller_fd)
                self.assertEqual(running[3] & (termios.ECHO | termios.ICANON), 0)
                os.kill(door.pid, sig)
                self.assertEqual(door.wait_exit(), -sig)
                self.assertEqual(termios.tcgetattr(door.caller_fd), self.found)
                self.assertEqual(fcntl.fcntl(door.caller_slave, fcntl.F_GETFL) & os.O_NONBLOCK, 0)
                door.close()

    def test_crash_restores_the_console_and_the_callers_device(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, slave)
        found = termios.tcgetattr(slave)  # cooked, echoing
        door = self.start(["/PORT:1", "/F:Crash", "/L:Device"], env={"QUABBLER_COM1": os.ttyname(slave)},
                          caller_fd=master, wrapper=NO_CORE)
        door.wait_for("Press Any Key...", side="remote")
        door.wait_for("Press Any Key...")
        self.assertNotEqual(door.console_settings(), door.saved_console)
        self.assertNotEqual(termios.tcgetattr(slave), found)
        os.kill(door.pid, signal.SIGSEGV)
        self.assertEqual(door.wait_exit(), -signal.SIGSEGV)
        self.assertEqual(door.console_settings(), door.saved_console)
        self.assertEqual(termios.tcgetattr(slave), found)


if __name__ == "__main__":
    unittest.main()
