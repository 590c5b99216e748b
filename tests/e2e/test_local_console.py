#!/usr/bin/env python3
"""The local console on a real terminal.

Runs tests/e2e/console_probe (path in CONSOLE_PROBE) on a pseudo-terminal the
way a sysop runs the door in a terminal window, and reads the terminal's
screen back through pyte: the code page 437 glyphs and the colours of the
local screen must appear where the screen has them, keys must arrive as the
PC keyboard gives them, and the terminal must be left as it was found
whichever way the program ends.
"""
import curses
import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pyte

PROBE = os.environ.get("CONSOLE_PROBE", "")
TERM = "xterm-256color"

# The glyphs of the control range; the rest of code page 437 is Python's.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_glyph(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


class RepeatingScreen(pyte.Screen):
    """pyte with two things it lacks: REP (CSI n b), which a terminal program may use for
    runs of one glyph, and blinking, kept per cell in `blinking`."""

    def __init__(self, *args):
        super().__init__(*args)
        self.blink = False
        self.blinking = set()

    def select_graphic_rendition(self, *attrs, **kwargs):
        for attr in attrs or (0,):
            if attr in (0, 25):
                self.blink = False
            elif attr == 5:
                self.blink = True
        super().select_graphic_rendition(*attrs, **kwargs)

    def draw(self, data):
        for char in data:
            super().draw(char)
            # After a character, the cursor stands right of it (or, at the
            # last column, on it).
            place = (self.cursor.y, self.cursor.x - 1)
            if self.blink:
                self.blinking.add(place)
            else:
                self.blinking.discard(place)
            self.last_drawn = char

    def repeat_last(self, count=1, *args, **kwargs):
        last = getattr(self, "last_drawn", None)
        if last:
            super().draw(last * max(count, 1))


class RepeatingStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat_last")


def no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # the crash case leaves no core behind


def stty_settings(fd):
    return subprocess.run(["stty", "-g"], stdin=fd, capture_output=True, text=True, check=True).stdout.strip()


class ProbeRun:
    """One run of the probe with a fresh pseudo-terminal as its console."""

    def __init__(self, lang="C.UTF-8", rows=25, columns=80, term=TERM):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.settings_before = stty_settings(self.slave)
        self.screen = RepeatingScreen(columns, rows)
        self.stream = RepeatingStream(self.screen)
        self.received = 0
        self.errors = tempfile.TemporaryFile()
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(TERM=term, LANG=lang)
        self.proc = subprocess.Popen([PROBE], stdin=self.slave, stdout=self.slave, stderr=self.errors,
                                     env=env, start_new_session=True, preexec_fn=no_core_files)
        self.keys = {}
        curses.setupterm(term, self.slave)

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        data = os.read(self.master, 65536)
        self.received += len(data)
        self.stream.feed(data)
        return True

    def wait_for(self, predicate, what, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if predicate():
                return
            self.pump(0.05)
        if predicate():
            return
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(self.screen.display)))

    def settle(self, quiet=0.3):
        """Reads until the program has been quiet for `quiet` seconds."""
        while self.pump(quiet):
            pass

    def row(self, row):  # 1-based, as the local screen counts
        return self.screen.display[row - 1]

    def cell(self, column, row):
        return self.screen.buffer[row - 1][column - 1]

    def blinks(self, column, row):
        return (row - 1, column - 1) in self.screen.blinking

    def send(self, data):
        os.write(self.master, data)

    def key(self, capability):
        sequence = curses.tigetstr(capability)
        assert sequence, capability
        return sequence

    def finish(self, timeout=10.0):
        """Waits for the exit, reads what is left; returns the exit code."""
        code = self.proc.wait(timeout=timeout)
        self.settle(0.1)
        return code

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
        self.errors.close()

    def wait_ready(self):
        self.wait_for(lambda: "Press keys" in self.row(15), "the prompt")
        self.settle()


@unittest.skipUnless(PROBE and os.path.exists(PROBE), "CONSOLE_PROBE not built")
class LocalConsoleTest(unittest.TestCase):
    def run_probe(self, **kwargs):
        run = ProbeRun(**kwargs)
        self.addCleanup(run.close)
        return run

    def assert_restored(self, run):
        self.assertEqual(stty_settings(run.slave), run.settings_before, "terminal settings not restored")

    def check_picture(self, run):
        self.assertEqual(run.row(1)[:12], "┌──────────┐")
        self.assertEqual(run.row(2)[:12], "│ Quabbler │")
        self.assertEqual(run.row(3)[:12], "└──────────┘")
        corner = run.cell(1, 1)
        self.assertEqual((corner.fg, corner.bg, corner.bold), ("brown", "blue", True))
        name = run.cell(3, 2)
        self.assertEqual((name.fg, name.bg, name.bold), ("white", "blue", True))
        self.assertEqual(run.row(1)[19:22], "■■■")
        block = run.cell(20, 1)
        self.assertEqual((block.fg, block.bg, block.bold, run.blinks(20, 1)), ("red", "black", False, False))
        blink = run.cell(20, 2)
        self.assertEqual(run.row(2)[19:24], "Blink")
        self.assertEqual((blink.fg, blink.bold, run.blinks(20, 2), run.blinks(24, 2)), ("green", False, True, True))
        status = run.cell(20, 3)
        self.assertEqual(run.row(3)[19:25], "Status")
        self.assertEqual((status.fg, status.bg, status.bold), ("black", "white", False))
        # ESC[1;34;43m then ESC[7m: the old background becomes the bright foreground.
        swap = run.cell(20, 4)
        self.assertEqual(run.row(4)[19:23], "Swap")
        self.assertEqual((swap.fg, swap.bg, swap.bold), ("brown", "blue", True))

    def check_all_glyphs(self, run):
        for byte in range(256):
            column, row = 1 + byte % 32, 6 + byte // 32
            cell = run.cell(column, row)
            expected = cp437_glyph(byte)
            self.assertEqual(cell.data, expected, "byte %02x at %d,%d" % (byte, column, row))
            self.assertEqual((cell.fg, cell.bg, cell.bold), ("white", "blue", True), "byte %02x" % byte)

    def test_picture_glyphs_colours_and_restore(self):
        for lang in ("C.UTF-8", "C"):  # without a UTF-8 locale the console takes C.UTF-8
            with self.subTest(lang=lang):
                run = self.run_probe(lang=lang)
                run.wait_ready()
                self.check_picture(run)
                self.check_all_glyphs(run)
                self.assertEqual((run.screen.cursor.x, run.screen.cursor.y), (0, 15))
                run.send(b"q")
                self.assertEqual(run.finish(), 0)
                self.assert_restored(run)

    def test_only_changed_cells_are_sent(self):
        run = self.run_probe()
        run.wait_ready()
        full = run.received
        before = run.received
        run.send(b"a")
        run.wait_for(lambda: "key 1 61 00" in run.row(16), "the key line")
        run.settle()
        self.assertLess(run.received - before, 200, "a one-line change sent %d bytes (first picture: %d)"
                        % (run.received - before, full))
        # The rest of the screen still stands.
        self.check_picture(run)
        run.send(b"q")
        self.assertEqual(run.finish(), 0)

    def test_keys_arrive_as_the_pc_keyboard_gives_them(self):
        run = self.run_probe()
        run.wait_ready()
        cases = [
            (run.key("kcuu1"), "00 48"), (run.key("kcud1"), "00 50"),
            (run.key("kcub1"), "00 4b"), (run.key("kcuf1"), "00 4d"),
            (run.key("khome"), "00 47"), (run.key("kend"), "00 4f"),
            (run.key("kpp"), "00 49"), (run.key("knp"), "00 51"),
            (run.key("kf1"), "00 3b"), (run.key("kf10"), "00 44"),
            (run.key("kf11"), "00 85"), (run.key("kf12"), "00 86"),
            (b"\r", "0d 00"), (b"\x1b", "1b 00"), (b"\x7f", "08 00"),
            (b"\x1bh", "00 23"), (b"a", "61 00"), ("é".encode(), "82 00"),
            # The other forms terminals send, whatever their terminfo says.
            (b"\x1b[C", "00 4d"), (b"\x1bOA", "00 48"), (b"\x1b[1~", "00 47"), (b"\x1b[[A", "00 3b"),
            # A sequence nobody knows is dropped, not taken for Escape and letters.
            (b"\x1b[99~z", "7a 00"),
        ]
        for n, (sequence, expected) in enumerate(cases, start=1):
            run.send(sequence)
            line = "key %d " % n
            run.wait_for(lambda: any(r.startswith(line) for r in run.screen.display), repr(sequence))
            shown = next(r for r in run.screen.display if r.startswith(line))
            self.assertEqual(shown.rstrip(), line + expected, repr(sequence))
            if sequence == b"\x1b":
                time.sleep(0.2)  # an Escape alone is only known as one after a pause
        run.send(b"q")
        self.assertEqual(run.finish(), 0)
        self.assert_restored(run)

    def test_ctrl_c_breaks_with_exit_code_255(self):
        run = self.run_probe()
        run.wait_ready()
        run.send(b"\x03")
        self.assertEqual(run.finish(), 255)
        self.assertTrue(run.row(16).startswith("^C"), run.row(16))
        self.assert_restored(run)

    def test_fatal_exit_restores_the_terminal(self):
        run = self.run_probe()
        run.wait_ready()
        run.send(b"x")
        self.assertEqual(run.finish(), 2)
        self.assert_restored(run)

    def test_crash_restores_the_terminal(self):
        run = self.run_probe()
        run.wait_ready()
        run.send(b"!")
        self.assertEqual(run.finish(), -signal.SIGABRT)
        self.assert_restored(run)

    def test_signals_restore_the_terminal(self):
        # SIGTERM and SIGHUP from a board end a local run as the operator's
        # break does; with a caller on line they are a lost carrier.
        for sig, code in ((signal.SIGINT, 255), (signal.SIGTERM, 255), (signal.SIGHUP, 255)):
            with self.subTest(signal=sig):
                run = self.run_probe()
                run.wait_ready()
                run.proc.send_signal(sig)
                self.assertEqual(run.finish(), code)
                self.assert_restored(run)

    def test_other_terminals_and_what_is_left_after(self):
        # The screen is painted with each terminal's own strings: the Linux
        # console in colour, a VT100 in black and white (dark on light
        # reversed). Neither has a screen of its own for programs, so the
        # cursor must be left on the last line in plain attributes.
        for term in ("linux", "vt100"):
            with self.subTest(term=term):
                run = self.run_probe(term=term)
                run.wait_ready()
                self.assertEqual(run.row(1)[:12], "┌──────────┐")
                self.assertEqual(run.row(3)[19:25], "Status")
                status = run.cell(20, 3)
                if term == "linux":
                    self.assertEqual((status.fg, status.bg, status.reverse), ("black", "white", False))
                else:
                    self.assertEqual((status.fg, status.bg, status.reverse), ("default", "default", True))
                run.send(b"q")
                self.assertEqual(run.finish(), 0)
                self.assertEqual((run.screen.cursor.x, run.screen.cursor.y), (0, 24))
                attrs = run.screen.cursor.attrs
                self.assertEqual((attrs.fg, attrs.bg, attrs.bold, attrs.reverse), ("default", "default", False, False))
                self.assert_restored(run)

    def test_small_terminal_shows_the_top_left_part(self):
        run = self.run_probe(rows=10, columns=40)
        run.wait_for(lambda: "Quabbler" in run.row(2), "the box")
        run.settle()
        self.assertEqual(run.row(1)[:12], "┌──────────┐")
        run.send(b"q")
        self.assertEqual(run.finish(), 0)
        self.assert_restored(run)

    def test_headless_waits_without_spinning(self):
        # Standard output is a pipe: no console, no keys, and ReadKey sleeps.
        proc = subprocess.Popen([PROBE], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)
        try:
            time.sleep(1.0)  # a second of waiting, whose CPU is measured below
            self.assertIsNone(proc.poll(), "the headless probe should wait for a key")
            with open("/proc/%d/stat" % proc.pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            cpu_ticks = int(fields[11]) + int(fields[12])  # utime + stime
            self.assertLess(cpu_ticks / os.sysconf("SC_CLK_TCK"), 0.3)
            proc.send_signal(signal.SIGINT)
            out, _ = proc.communicate(timeout=10)
            self.assertEqual(proc.returncode, 255)
            self.assertEqual(out, b"")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
