"""What callers do in many tests, written once: start a level and win level 1
through its walkthrough, leave the completion box, save the options and
quit, and read a caller's screen from a line the test holds itself (an SSH
client's terminal, a telnet client's socket).

`side` is "local" (the console) or "remote" (the caller's line), as for
`harness.Door`; `settle` is how long the program is read after a key.
"""

import select
import time

import harness

# The box that shows when a level is won.
LEVEL_COMPLETE = "Level Complete!"


def start_level(door, side="local", settle=0, timeout=15.0):
    """P at the main menu; returns the screen once the level is in play (its
    status line shows the health)."""
    door.key(b"p", side=side, settle=settle)
    return door.wait_for("Health", side=side, timeout=timeout)


def finish_level_1(door, side="local", timeout=15.0, page=False):
    """Level 1, in play, through its walkthrough to its goal; returns the
    screen with the completion box (with `page`, once a key can be pressed
    on it)."""
    harness.play_walkthrough(door, 1, side)
    wait = door.wait_for_page if page else door.wait_for
    return wait(LEVEL_COMPLETE, side=side, timeout=timeout)


def win_level_1(door, side="local", settle=0, timeout=15.0, page=False):
    """From the main menu: starts level 1 (the first level of a new caller)
    and wins it; returns the screen with the completion box."""
    start_level(door, side, settle, timeout)
    return finish_level_1(door, side, timeout, page)


def leave_the_box(door, side="local", settle=0, timeout=10.0):
    """A key on the completion box: back at the main menu; returns the screen."""
    door.key(b" ", side=side, settle=settle)
    return door.wait_for("Main Menu", side=side, timeout=timeout)


def save_options(door, toggles=b"s", side="remote", timeout=10.0):
    """From the main menu: the options page, each of `toggles` pressed, and
    A to accept (which saves them); returns the main menu's screen."""
    door.key(b"o", side=side, settle=0)
    door.wait_for("Options Menu", side=side, timeout=timeout)
    door.keys([bytes([key]) for key in toggles] + [b"a"], side=side, gap=0.1)
    return door.wait_for("Main Menu", side=side, timeout=timeout)


def save_options_and_quit(door, toggles=b"s", side="remote", timeout=10.0):
    """`save_options`, then Q at the main menu (the caller leaves; the test
    waits for the ending itself)."""
    save_options(door, toggles, side, timeout)
    door.key(b"q", side=side, settle=0)


class CallerScreen:
    """A caller's screen read from a line the test holds: `source` is a
    descriptor or a socket, `receive()` reads what it has (b"" at its end),
    `screen` is the emulator it is fed to."""

    def __init__(self, screen, source, receive, timeout=15.0):
        self.screen = screen
        self.closed = False
        self._source = source
        self._receive = receive
        self._timeout = timeout

    def pump(self, seconds):
        """Reads what comes within `seconds`, or until the line ends."""
        deadline = time.monotonic() + seconds
        while not self.closed:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self._source], [], [], left)
            if ready:
                data = self._receive()
                if not data:
                    self.closed = True
                    return
                self.screen.feed(data)

    def wait_for(self, text, timeout=None):
        """Reads until `text` shows; fails when the line ends or the time is
        up first. Returns the screen."""
        deadline = time.monotonic() + (self._timeout if timeout is None else timeout)
        while text not in self.screen.text():
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("%r not on the caller's screen:\n%s" % (text, self.screen.text()))
            self.pump(0.05)
        return self.screen
