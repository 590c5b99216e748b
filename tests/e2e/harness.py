"""Runs the real program as a board would: a pseudo-terminal as the local
console and, for a remote call, a pseudo-terminal pair as the caller's line.

What each side sees is read back through pyte, an independent terminal
emulator: the local console speaks UTF-8 (the program turns code page 437
into Unicode there), the caller's line carries code page 437 bytes.
"""

import atexit
import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

import pyte

# Set to keep this run's temporary directory (named on standard error) for
# looking at a failure; without it the run leaves nothing behind.
KEEP_DIRS = os.environ.get("QUABBLER_KEEP_TEST_DIRS", "") not in ("", "0")


def _remove_tree(path):
    """Removes `path` and everything in it, whatever modes a test left on
    its directories."""
    def writable_then_retry(function, failed, _):
        parent = os.path.dirname(failed)
        for place in (parent, failed):
            try:
                os.chmod(place, 0o700)
            except OSError:
                pass
        function(failed)
    shutil.rmtree(path, onerror=writable_then_retry)


def _make_run_dir():
    """The directory every temporary file and directory of this run goes
    into (this process's and its children's, through TMPDIR), removed when
    the run ends. Other users may pass through it but not list it: a test
    that runs a program as another user makes what that user needs
    reachable (`for_other_users`)."""
    path = tempfile.mkdtemp(prefix="quabbler-e2e-run-")
    os.chmod(path, 0o711)
    tempfile.tempdir = path
    os.environ["TMPDIR"] = path
    owner = os.getpid()

    def at_exit():
        # A forked child that never reached its exec is not the run's end.
        if os.getpid() != owner or not os.path.isdir(path):
            return
        if KEEP_DIRS:
            print("kept the test directory", path, file=sys.stderr)
        else:
            _remove_tree(path)
    atexit.register(at_exit)
    return path


RUN_DIR = _make_run_dir()

BIN = os.environ.get("QUABBLER_BIN", os.path.join(os.path.dirname(__file__), "../../build/quabbler"))
DATA = os.environ.get("QUABBLER_DATA", os.path.join(os.path.dirname(__file__), "../../data"))
SOURCE = os.environ.get("QUABBLER_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))

# Keys as a terminal sends them to the local console.
KEY_RIGHT = b"\x1b[C"
KEY_LEFT = b"\x1b[D"
KEY_UP = b"\x1b[A"
KEY_DOWN = b"\x1b[B"
KEY_ALT_H = b"\x1bh"
ENTER = b"\r"


def door_dir(with_data=True, data=DATA):
    """A fresh door directory, seeded with the default files in `data` (the
    shipped ones unless told otherwise)."""
    path = tempfile.mkdtemp(prefix="quabbler-e2e-")
    if with_data:
        for name in os.listdir(data):
            # The files only, as a sysop copies them: an installed tree keeps
            # contrib/ beside them.
            if os.path.isfile(os.path.join(data, name)):
                shutil.copy(os.path.join(data, name), path)
    return path


def for_other_users(program):
    """A copy of `program` that another user can run: the build tree may sit
    in a directory only its owner can enter (a clone in a private home or a
    mode-0700 folder)."""
    shared = os.path.join(RUN_DIR, "programs")
    os.makedirs(shared, exist_ok=True)
    os.chmod(shared, 0o755)
    copy = os.path.join(shared, os.path.basename(program))
    if not os.path.exists(copy):
        shutil.copy2(program, copy)
        os.chmod(copy, 0o755)
    return copy


def build_dir():
    """The build tree the program under test comes from."""
    return os.path.dirname(os.path.abspath(BIN))


def install_build():
    """The build installed (cmake --install) under a fresh prefix, which is
    returned."""
    prefix = tempfile.mkdtemp(prefix="quabbler-prefix-")
    subprocess.run(["cmake", "--install", build_dir(), "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL, timeout=120)
    return prefix


class Screen:
    """One side's screen as an independent emulator shows it."""

    def __init__(self, encoding):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.encoding = encoding
        self.raw = bytearray()
        self._pending = b""

    def feed(self, data):
        self.raw += data
        if self.encoding == "utf-8":
            data = self._pending + data
            # Keep an incomplete UTF-8 sequence for the next read.
            cut = len(data)
            for back in range(1, min(4, len(data)) + 1):
                byte = data[-back]
                if byte & 0xC0 == 0x80:
                    continue
                if byte >= 0xC0:
                    need = 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
                    if back < need:
                        cut = len(data) - back
                break
            self._pending = data[cut:]
            text = data[:cut].decode("utf-8", "replace")
        else:
            text = data.decode("cp437")
        self.stream.feed(text)

    def row(self, row):
        """Text of row `row` (1-based)."""
        line = self.screen.buffer[row - 1]
        return "".join(line[x].data for x in range(80))

    def text(self):
        return "\n".join(self.row(r) for r in range(1, 26))

    def cell(self, column, row):
        return self.screen.buffer[row - 1][column - 1]

    def cursor(self):
        """The cursor's (column, row), 1-based."""
        return (self.screen.cursor.x + 1, self.screen.cursor.y + 1)


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on just now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_available(fd):
    """What `fd` has to give, up to 64 KiB at once; b"" at its end or when
    reading fails (a pseudo-terminal whose other side hung up)."""
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


def _set_size(fd, rows=25, columns=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Door:
    """The program under test, with its local console and optional caller.

    caller=True gives the caller a pseudo-terminal pair as COM1. A board that
    connects the caller some other way is given by its pieces instead:
    `stdio`, a descriptor the program gets as its standard input and output
    (a terminal becomes its controlling terminal, as a board's
    pseudo-terminal does); `pass_fds`, descriptors the program inherits under
    their numbers (a socket named in QUABBLER_COM1 or a drop file); and
    `caller_fd`, the test's end of the caller's line, read and written as the
    "remote" side, whose screen is `remote_screen` (code page 437 unless
    given). `program` runs instead of the build's quabbler (a copy another
    user can reach)."""

    def __init__(self, args, cwd, caller=False, env=None, local_console=True, wrapper=None,
                 stdio=None, pass_fds=(), caller_fd=None, remote_screen=None, program=None):
        self.cwd = cwd
        self.local = Screen("utf-8")
        self.remote = remote_screen or (Screen("cp437") if caller or caller_fd is not None else None)
        self.exit_code = None
        environment = dict(os.environ)
        environment["TERM"] = "xterm-256color"
        environment["LANG"] = "C.UTF-8"
        environment.pop("LC_ALL", None)
        self.caller_fd = caller_fd
        self.caller_slave = None
        if caller:
            self.caller_fd, slave = pty.openpty()
            tty.setraw(self.caller_fd)
            self.caller_slave_name = os.ttyname(slave)
            # Held open until the call ends: a pseudo-terminal whose slave
            # side nobody holds reads as hung up on the master side.
            self.caller_slave = slave
            environment["QUABBLER_COM1"] = self.caller_slave_name
        if env:
            environment.update(env)
        argv = (wrapper or []) + [program or BIN] + list(args)
        self.console_fd, console_slave = pty.openpty()
        _set_size(console_slave)
        self.saved_console = termios.tcgetattr(console_slave)
        self.pid = os.fork()
        if self.pid == 0:
            os.setsid()
            if stdio is not None:
                # The board's line is the program's standard streams; the
                # operator's console has none (stderr stays on it, for
                # whatever a crash prints).
                if os.isatty(stdio):
                    fcntl.ioctl(stdio, termios.TIOCSCTTY, 0)
                os.dup2(stdio, 0)
                os.dup2(stdio, 1)
                os.dup2(console_slave, 2)
            else:
                fcntl.ioctl(console_slave, termios.TIOCSCTTY, 0)
                os.dup2(console_slave, 0)
                os.dup2(console_slave, 1)
                if local_console:
                    os.dup2(console_slave, 2)
                else:
                    # A board without a console: standard output is not a terminal.
                    null = os.open(os.devnull, os.O_RDWR)
                    os.dup2(null, 1)
                    os.dup2(null, 2)
            for fd in pass_fds:
                os.set_inheritable(fd, True)
            os.chdir(cwd)
            if self.caller_slave is not None:
                os.close(self.caller_slave)
            os.execve(argv[0], argv, environment)
        self.console_slave = console_slave

    # --- reading --------------------------------------------------------
    def pump(self, seconds=0.05):
        """Read whatever both sides received within `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            fds = [self.console_fd] + ([self.caller_fd] if self.caller_fd is not None else [])
            left = max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select(fds, [], [], left)
            for fd in ready:
                data = read_available(fd)
                if not data:
                    if fd == self.caller_fd:
                        self.caller_fd = None
                    else:
                        self.console_fd_closed = True
                    continue
                (self.local if fd == self.console_fd else self.remote).feed(data)
            if not ready and time.monotonic() >= deadline:
                return
            if time.monotonic() >= deadline:
                return

    def drain(self):
        """Reads what both sides have been sent and not yet read: once the
        program has ended, everything it wrote is there to read at once."""
        ended = set()
        while True:
            fds = [fd for fd in (self.console_fd, self.caller_fd) if fd is not None and fd not in ended]
            ready, _, _ = select.select(fds, [], [], 0)
            if not ready:
                return
            for fd in ready:
                data = read_available(fd)
                if not data:
                    ended.add(fd)
                    if fd == self.caller_fd:
                        self.caller_fd = None
                    else:
                        self.console_fd_closed = True
                    continue
                (self.local if fd == self.console_fd else self.remote).feed(data)

    def wait_for(self, text, side="local", timeout=10.0):
        """Wait until `text` shows on the side's screen; returns the screen."""
        screen = self.local if side == "local" else self.remote
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.05)
            if text in screen.text():
                return screen
            if self.poll_exit() is not None:
                self.drain()
                if text in screen.text():
                    return screen
                break
        raise AssertionError(
            "%r not on the %s screen (exit %s):\n%s" % (text, side, self.exit_code, screen.text()))

    # A page that waits for any key (the title, the instructions, the top
    # ten, a level's end, a notice) throws away what was typed before its
    # wait began, and nothing on the screen tells when that was: the program
    # gets there right after drawing the page, and this is time enough for
    # it on a loaded machine.
    PAGE_GRACE = 0.3

    def wait_for_page(self, text, side="local", timeout=10.0):
        """Waits for a page that waits for a key, until a key can be pressed."""
        screen = self.wait_for(text, side=side, timeout=timeout)
        self.pump(self.PAGE_GRACE)
        return screen

    def settle_until(self, condition, timeout=10.0):
        """Reads both sides until `condition()` holds or the time is up,
        for a test whose own assertions then say what differs."""
        try:
            self.wait_until(condition, "", timeout)
        except AssertionError:
            pass

    def wait_until(self, condition, what, timeout=10.0):
        """Reads both sides until `condition()` holds; `what` says in the
        failure what was waited for."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.05)
            if condition():
                return
            if self.poll_exit() is not None:
                self.drain()
                if condition():
                    return
                break
        raise AssertionError("%s did not come (exit %s):\n%s" % (what, self.exit_code, self.local.text()))

    def wait_raw(self, data, side="local", timeout=10.0):
        screen = self.local if side == "local" else self.remote
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.05)
            if data in screen.raw:
                return
            if self.poll_exit() is not None:
                self.drain()
                if data in screen.raw:
                    return
                break
        raise AssertionError("%r not sent to the %s side" % (data, side))

    # --- keys -----------------------------------------------------------
    def key(self, data, side="local", settle=0.15):
        fd = self.console_fd if side == "local" else self.caller_fd
        os.write(fd, data)
        self.pump(settle)

    def keys(self, sequence, side="local", gap=0.12):
        for ch in sequence:
            self.key(bytes([ch]) if isinstance(ch, int) else ch, side, gap)

    def to_main_menu(self, side="local", settle=0):
        """Past the title to the main menu (whose menu keeps keys typed
        ahead); returns the screen."""
        self.wait_for("Press Any Key...", side=side)
        self.key(b" ", side=side, settle=settle)
        return self.wait_for("Main Menu", side=side)

    # --- the end --------------------------------------------------------
    def quit_from_main_menu(self, side="remote"):
        """Q at the main menu: waits for the goodbye and returns the exit code."""
        self.key(b"q", side=side, settle=0)
        self.wait_for("Returning you to your regularly scheduled BBS...", side=side)
        return self.wait_exit()

    def poll_exit(self):
        if self.exit_code is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.exit_code = os.waitstatus_to_exitcode(status)
        return self.exit_code

    def wait_exit(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.05)
            if self.poll_exit() is not None:
                self.drain()
                return self.exit_code
        self.kill()
        raise AssertionError("the program did not end:\n" + self.local.text())

    def hang_up_caller(self):
        """The caller's side closes: the modem drops the line (or the board
        closes its pseudo-terminal or socket)."""
        os.close(self.caller_fd)
        self.caller_fd = None
        if self.caller_slave is not None:
            os.close(self.caller_slave)
            self.caller_slave = None

    def console_settings(self):
        return termios.tcgetattr(self.console_slave)

    def kill(self):
        if self.poll_exit() is None:
            os.kill(self.pid, signal.SIGKILL)
            _, status = os.waitpid(self.pid, 0)
            self.exit_code = os.waitstatus_to_exitcode(status)

    def close(self):
        self.kill()
        for fd in (self.console_fd, self.caller_fd, self.console_slave, self.caller_slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass


def read(path):
    with open(path, "rb") as f:
        return f.read()


def log_messages(cwd):
    """The messages of the log's entries, oldest first."""
    return [message for _, message in log_entries(cwd)]


def log_entries(cwd):
    """The log's entries as (date line, message) pairs."""
    data = read(os.path.join(cwd, "Quabbler.Log")).decode("cp437")
    lines = data.split("\r\n")
    assert lines[-1] == "", "log does not end with CR LF"
    lines = lines[:-1]
    assert len(lines) % 3 == 0, "log entries are not three lines each:\n" + data
    entries = []
    for i in range(0, len(lines), 3):
        assert lines[i] == "-=" * 32 + "-", lines[i]
        entries.append((lines[i + 1], lines[i + 2]))
    return entries


def user_records(cwd):
    data = read(os.path.join(cwd, "Quabbler.Usr"))
    assert len(data) % 138 == 0, "user base is not whole records"
    records = []
    for i in range(0, len(data), 138):
        r = data[i:i + 138]
        name = r[1:1 + r[0]].decode("cp437")
        ints = struct.unpack_from("<iiii", r, 65)
        records.append({"Name": name, "Progress": ints[0], "CurrentLevel": ints[1],
                        "LevelsCompleted": ints[2], "TotalScore": ints[3],
                        "FirstOption": r[81], "ShowMessages": r[82], "LinePacing": r[137]})
    return records


WALK_KEYS = {"left": b"4", "right": b"6", "up": b"8", "down": b"2", "jumpleft": b"7",
             "jumpright": b"9", "shootleft": b",", "shootright": b"."}


def walkthrough(level):
    """A level's walkthrough (maps/levelN.walk, see maps/README.md) as a list
    of (key, seconds to wait after it)."""
    steps = []
    with open(os.path.join(SOURCE, "maps", "level%d.walk" % level)) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            name, pause = words[0], int(words[1]) if len(words) > 1 else 0
            key = WALK_KEYS.get(name, name.encode() if name != "wait" else b"")
            steps.append((key, pause / 1000.0))
    return steps


def press_steps(door, steps, side="local", wait_after_last=True):
    """Presses (key, pause) steps as a caller would, each key followed by its
    pause; without the last pause when `wait_after_last` is false, for a test
    that acts the moment the last key is sent."""
    for number, (key, pause) in enumerate(steps, 1):
        if key:
            fd = door.console_fd if side == "local" else door.caller_fd
            os.write(fd, key)
        if wait_after_last or number < len(steps):
            door.pump(pause)


def play_walkthrough(door, level, side="local", wait_after_last=True):
    """Presses the walkthrough's keys with its pauses, as a caller would."""
    press_steps(door, walkthrough(level), side, wait_after_last)


class DoorTest(unittest.TestCase):
    """A test in a fresh door directory (`self.cwd`), whose programs started
    by `start` are closed when it ends."""

    def setUp(self):
        self.cwd = door_dir()

    def start(self, args, **kwargs):
        door = Door(args, self.cwd, **kwargs)
        self.addCleanup(door.close)
        return door
