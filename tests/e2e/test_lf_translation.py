"""The game under a board that turns every LF of a door's output into CR LF
(ENiGMA½ always; Synchronet and WWIV on their stdio doors): the caller's
screen must stay the one the program draws. A relay stands for the board
between the program's line and the caller's pseudo-terminal; the caller's
screen is read through pyte and compared, during play, with the local
console, and with the same stream as the program sent it."""

import os
import pty
import re
import select
import socket
import threading
import time
import tty
import unittest

import harness

# How many steps of the first level's walkthrough to play: walking, a
# running jump and the climb up the tree house ladder.
STEPS = 10


class LfToCrLfRelay:
    """The board: what the program sends on `door_end` reaches the caller's
    pseudo-terminal with every LF made CR LF; the caller's keys go back
    unchanged. `untranslated` gathers the program's bytes as it sent them."""

    def __init__(self, door_end):
        self.door_end = door_end
        self.master, self.caller = pty.openpty()
        tty.setraw(self.caller)
        self.lock = threading.Lock()
        self.untranslated = bytearray()
        self.done = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    @staticmethod
    def write_all(fd, data):
        while data:
            data = data[os.write(fd, data):]

    def run(self):
        while not self.done:
            ready, _, _ = select.select([self.door_end, self.master], [], [], 0.1)
            for fd in ready:
                data = harness.read_available(fd)
                if not data:
                    self.done = True
                    break
                if fd == self.door_end:
                    with self.lock:
                        self.untranslated += data
                    self.write_all(self.master, data.replace(b"\n", b"\r\n"))
                else:
                    self.write_all(self.door_end, data)

    def take_untranslated(self):
        with self.lock:
            data = bytes(self.untranslated)
            self.untranslated.clear()
        return data

    def close(self):
        """Ends the relay; the caller's end is the door's to close."""
        self.done = True
        self.thread.join(timeout=2)
        os.close(self.master)


class LfTranslationTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()

    def wait_same(self, door, other, what, timeout=10.0):
        """Waits until the caller's rows 1 to 23 (the status line is the
        operator's alone) are those of `other`, a function that returns the
        screen to compare with; critters move, so the two may differ for a
        moment, but never for long."""
        deadline = time.monotonic() + timeout
        while True:
            door.pump(0.05)
            expected = other()
            caller = [door.remote.row(r) for r in range(1, 24)]
            wanted = [expected.row(r) for r in range(1, 24)]
            if caller == wanted:
                return
            if time.monotonic() > deadline:
                different = [r + 1 for r in range(23) if caller[r] != wanted[r]]
                self.fail("%s: the caller's rows %s differ:\n%s\n--- expected:\n%s" % (
                    what, different, "\n".join(caller), "\n".join(wanted)))

    def play(self, door, other):
        door.wait_for("Press Any Key...", side="remote")
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        self.wait_same(door, other, "main menu")
        door.key(b"p", side="remote", settle=0)
        door.wait_for("Health", side="remote")
        self.wait_same(door, other, "level start")
        for step, (key, pause) in enumerate(harness.walkthrough(1)[:STEPS]):
            if key:
                os.write(door.caller_fd, key)
            door.pump(pause)
            self.wait_same(door, other, "after step %d (%r)" % (step + 1, key))
        # The program's own picture moves and the critters' drew no LF either.
        self.assertIn("O", "".join(door.remote.row(r) for r in range(2, 22)))
        door.key(b"Q", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote")
        door.key(b"q", side="remote", settle=0)
        door.wait_for("Returning you to your regularly scheduled BBS...", side="remote")
        self.assertEqual(door.wait_exit(), 0)

    def test_caller_on_the_standard_streams_sees_what_the_program_sent(self):
        # The board's pseudo-terminal is the program's standard streams.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        relay = LfToCrLfRelay(master)
        self.addCleanup(relay.close)
        door = harness.Door(["/PORT:1", "/F:Board", "/L:Relay"], self.cwd, env={"QUABBLER_COM1": "stdio"},
                            stdio=slave, caller_fd=relay.caller)
        door.caller_slave = slave
        self.addCleanup(door.close)
        # What the program sent, drawn without the board's translation: the
        # screen the program meant, as its local screen draws it.
        meant = harness.Screen("cp437")

        def untranslated():
            meant.feed(relay.take_untranslated())
            return meant

        self.play(door, untranslated)
        # Not one bare LF in the whole call (the shipped screen files end
        # their lines with CR LF too).
        untranslated()
        self.assertIsNone(re.search(rb"(?<!\r)\n", bytes(meant.raw)))

    def test_caller_behind_the_board_sees_the_local_screen(self):
        # The line a socket, so that the operator's console shows the game
        # too: the caller's screen is compared with it.
        ours, theirs = socket.socketpair()
        relay = LfToCrLfRelay(ours.fileno())
        self.addCleanup(ours.close)
        self.addCleanup(relay.close)
        fd = theirs.fileno()
        door = harness.Door(["/PORT:1", "/F:Board", "/L:Relay"], self.cwd, env={"QUABBLER_COM1": "socket:%d" % fd},
                            pass_fds=[fd], caller_fd=relay.caller)
        theirs.close()
        self.addCleanup(door.close)
        self.play(door, lambda: door.local)


if __name__ == "__main__":
    unittest.main()
