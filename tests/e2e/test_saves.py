"""A won level is never lost: callers who complete level 1 (through its
walkthrough, on the caller's line) and whose call then ends at once.

First, one caller for each ending while the "Level Complete!" box waits for
its key: the caller hangs up, the board sends SIGHUP or SIGTERM, or the
board kills the door (SIGKILL). Each record holds the level and the top
ten agrees. Meanwhile a caller who has shot a critter in level 2 hangs up
in play, and the record keeps the kill.

Then callers whose calls end at random moments of a completed level: any of
those endings at a random time after the last key of the walkthrough or
after the box shows, or SIGKILL at one of the file operations that save the
level (before or after the write of the record, of the new top ten, or the
rename that puts it in place; fault_shim.c). After each, the files are
checked (records.py): whole records, a 690-byte top ten in order, the table
never ahead of a record, and every caller agreeing but one killed between
the two writes, whose next log-on posts the total. Whoever saw the box has
the level in the record. At the end every caller logs on once more, and
everyone agrees.

QUABBLER_SAVES_SEED picks the endings (printed on failure),
QUABBLER_SAVES_RUNS the number of random runs (default 4) and
QUABBLER_SAVES_NODES how many run at once (default 4); `make stress` runs
many.
"""

import os
import random
import struct
import shutil
import signal
import threading
import time
import traceback
import unittest

import calls
import harness
import records

SEED = int(os.environ.get("QUABBLER_SAVES_SEED", str(int(time.time()))))
RUNS = int(os.environ.get("QUABBLER_SAVES_RUNS", "4"))
NODES = int(os.environ.get("QUABBLER_SAVES_NODES", "4"))
WAIT = 30.0  # seconds for any one screen, however loaded the machine is
SHIM = os.environ.get("FAULT_SHIM")
BOX = b"\xb3 Level Complete!"

ENDINGS = ["hang-up", "SIGHUP", "SIGTERM", "SIGKILL"]
# The operations that save a completed level, in their order: the record
# (the second write of the user base: a new caller's first adds the record,
# a returning one's chooses level 1), the new table, and the rename that
# puts it in place.
SAVE_POINTS = ["write:Quabbler.Usr:2", "write:TopTen.Tmp:1", "rename:TopTen.Scr:1"]


def call(cwd, node, name, env=None):
    drop = os.path.join(cwd, "node%d.sys" % node)
    records.door_sys(drop, node, name)
    return harness.Door(["/DROP:" + drop], cwd, caller=True, env=env)


def log_on(door):
    door.wait_for("Press Any Key...", side="remote", timeout=WAIT)
    door.key(b" ", side="remote", settle=0)
    door.wait_for("Main Menu", side="remote", timeout=WAIT)


def end_call(door, ending):
    """Ends the call as a board or a caller would; returns the exit code
    that ending must give."""
    if ending == "hang-up":
        door.hang_up_caller()
        return 2
    os.kill(door.pid, getattr(signal, ending))
    return -signal.SIGKILL if ending == "SIGKILL" else 2


def box_seen(door):
    return BOX in door.remote.raw


class Caller:
    """One caller's runs on one node, and what the files must show."""

    def __init__(self, cwd, node, name):
        self.cwd, self.node, self.name = cwd, node, name
        self.calls = 0         # calls begun
        self.finished = 0      # calls ended (each past the log-on: the record exists)
        self.levels = 0        # levels the record must hold at least
        self.ahead = False     # the last call may have ended between the two writes

    def play(self, ending, moment, delay):
        """A call that plays level 1 to its goal and ends by `ending`: at
        `delay` seconds after the last key ("late"), after the box shows
        ("box"), or, for a kill at a save point, at that operation."""
        env = None
        if moment == "save":
            point = ending
            env = {"LD_PRELOAD": SHIM, "QUABBLER_KILL_ON": point}
            if os.environ.get("QUABBLER_SANITIZE"):
                env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        returning = self.calls > 0
        door = call(self.cwd, self.node, self.name, env)
        self.calls += 1
        self.ahead = True  # between its two writes at any moment, as far as other nodes can tell
        try:
            try:
                log_on(door)
                if returning:
                    # Back to level 1 (a completed one goes on at level 2).
                    door.key(b"c", side="remote", settle=0.1)
                    door.wait_for("A Walk In The Park", side="remote", timeout=WAIT)
                    door.keys([b"8", b"8", b"\r"], side="remote", gap=0.1)
                    door.wait_for("Main Menu", side="remote", timeout=WAIT)
                calls.start_level(door, side="remote", timeout=WAIT)
                harness.play_walkthrough(door, 1, side="remote", wait_after_last=False)
            except (AssertionError, OSError):
                # Killed on the way (a save point the log-on reached first:
                # the table's repair for a record left ahead of it).
                if moment != "save" or door.poll_exit() is None:
                    raise
            if moment == "save":
                # A total too low for a full table writes no table: the box
                # then shows with nothing to kill at, and a kill ends it.
                deadline = time.monotonic() + WAIT
                while door.poll_exit() is None and not box_seen(door) and time.monotonic() < deadline:
                    door.pump(0.01)
                if door.poll_exit() is None and box_seen(door) and "TopTen" in ending:
                    door.pump(0.5)
                    if door.poll_exit() is None:
                        os.kill(door.pid, signal.SIGKILL)
                code = door.wait_exit(timeout=WAIT)
                assert code == -signal.SIGKILL, "killed at %s: exit code %s" % (ending, code)
                expected = None
            elif moment == "box":
                deadline = time.monotonic() + WAIT
                while not box_seen(door) and door.poll_exit() is None and time.monotonic() < deadline:
                    door.pump(0.002)
                assert box_seen(door), "no completion box:\n" + door.remote.text()
                door.pump(delay)
                expected = end_call(door, ending)
            else:
                door.pump(delay)
                expected = end_call(door, ending)
            if expected is not None:
                code = door.wait_exit(timeout=WAIT)
                assert code == expected, "%s: exit code %s" % (ending, code)
            seen = box_seen(door)
        finally:
            door.close()
        self.finished += 1
        if seen:
            self.levels += 1
        # Only a kill can fall between the two writes; a hang-up or a signal
        # is noticed once both are done.
        self.ahead = moment == "save" or ending == "SIGKILL"
        return seen

    def check(self, users):
        r = users.get(self.name)
        assert r is not None, "%s is not in the user base" % self.name
        assert r["LevelsCompleted"] >= self.levels, "%s saw %d completion boxes, the record has %r" % (
            self.name, self.levels, r)

    def log_on_and_leave(self, node):
        """A call that only logs on and leaves, on `node` (its own drop file)."""
        door = call(self.cwd, node, self.name)
        try:
            log_on(door)
            door.key(b"q", side="remote", settle=0)
            assert door.wait_exit(timeout=WAIT) == 0, "exit code %s" % door.exit_code
        finally:
            door.close()
        self.ahead = False


class SavesTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        self.lock = threading.Lock()
        self.failures = []
        self.history = []

    def check(self, callers):
        # Another node may be between its two writes at this very moment
        # (or in a write): it is given a moment; damage that is there stays.
        for attempt in range(3):
            try:
                with self.lock:
                    users, _ = records.check(self.cwd, ahead={c.name for c in callers if c.ahead})
                    for c in callers:
                        if c.finished:
                            c.check(users)
                return
            except AssertionError:
                if attempt == 2:
                    raise
                time.sleep(0.3)

    def in_parallel(self, work):
        threads = [threading.Thread(target=self.guarded, args=(w,)) for w in work]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(self.failures, [], "seed %d:\n  %s\n%s" % (SEED, "\n  ".join(self.history),
                                                                   "\n".join(self.failures)))

    def guarded(self, work):
        try:
            work()
        except Exception:
            self.failures.append(traceback.format_exc())

    def shoot_and_hang_up(self, node, name):
        """Plays level 2 up to the shot that kills its blob, then hangs up."""
        door = call(self.cwd, node, name)
        try:
            log_on(door)
            door.key(b"p", side="remote", settle=0)
            door.wait_for("Health", side="remote", timeout=WAIT)
            steps = harness.walkthrough(2)
            shots = [i for i, (key, _) in enumerate(steps) if key in (b".", b",")]
            harness.press_steps(door, steps[:shots[1] + 1], side="remote")
            self.assertEqual(end_call(door, "hang-up"), door.wait_exit(timeout=WAIT))
        finally:
            door.close()

    def test_endings_in_play_and_in_the_completion_box(self):
        callers = [Caller(self.cwd, n + 1, "Boxed %s" % ending) for n, ending in enumerate(ENDINGS)]
        shooter = "Shooter"
        record = bytearray(138)
        record[0] = len(shooter)
        record[1:1 + len(shooter)] = shooter.encode("cp437")
        struct.pack_into("<iiii", record, 65, 1, 2, 1, 5)  # progress 1, at level 2, one level, 5 points
        record[81] = record[82] = 1
        with open(os.path.join(self.cwd, "Quabbler.Usr"), "wb") as f:
            f.write(bytes(record))

        def run(caller, ending):
            self.history.append("%s in the box" % ending)
            self.assertTrue(caller.play(ending, "box", 0.0))

        work = [lambda c=c, e=e: run(c, e) for c, e in zip(callers, ENDINGS)]
        work.append(lambda: self.shoot_and_hang_up(len(callers) + 1, shooter))
        self.in_parallel(work)
        data = harness.read(os.path.join(self.cwd, "Quabbler.Usr"))
        kills = struct.unpack_from("<20H", data, 83)  # the shooter's record is the first
        self.assertGreaterEqual(sum(kills), 1, "the kill in play was lost: %r" % (kills,))
        self.assertEqual(struct.unpack_from("<ii", data, 69), (2, 1))
        self.check(callers)
        users = records.records(self.cwd)
        for caller in callers:
            r = users[caller.name]
            self.assertEqual((r["LevelsCompleted"], r["CurrentLevel"], r["Progress"]), (1, 2, 1), r)
        self.assertTrue(all(r["TotalScore"] > 0 for r in users.values()), users)
        shutil.rmtree(self.cwd, ignore_errors=True)  # kept when a check fails

    def test_endings_at_random_moments_of_completed_levels(self):
        rnd = random.Random(SEED)
        nodes = max(1, min(NODES, RUNS))
        # Two callers a node, in turn, so that a caller comes back after an
        # ending that left the record ahead of the table.
        callers = [[Caller(self.cwd, n + 1, "Saver %d%s" % (n + 1, "ab"[k])) for k in range(2)] for n in range(nodes)]
        everyone = [c for pair in callers for c in pair]
        plans = [[] for _ in range(nodes)]
        for run in range(RUNS):
            moment = rnd.choice(["late", "box", "save"] if SHIM else ["late", "box"])
            if moment == "save":
                ending = rnd.choice(SAVE_POINTS) + rnd.choice(["", ":after"])
                delay = 0.0
            else:
                ending = rnd.choice(ENDINGS)
                delay = rnd.uniform(0.0, 2.0) if moment == "late" else rnd.uniform(0.0, 0.05)
            plans[run % nodes].append((ending, moment, delay))

        def node(n):
            for turn, (ending, moment, delay) in enumerate(plans[n]):
                caller = callers[n][turn % 2]
                with self.lock:
                    line = len(self.history)
                    self.history.append("%s: %s %s %.3f s" % (caller.name, ending, moment, delay))
                seen = caller.play(ending, moment, delay)
                with self.lock:
                    self.history[line] += " (call %d, box %s)" % (caller.calls, "seen" if seen else "not seen")
                self.check(everyone)

        self.in_parallel([lambda n=n: node(n) for n in range(nodes)])
        # Each caller comes back once: the table then agrees with every record.
        self.in_parallel([lambda c=c, n=n: c.log_on_and_leave(n + 1)
                          for n, c in enumerate(everyone) if c.calls])
        try:
            self.check(everyone)
        except AssertionError as failure:
            raise AssertionError("seed %d:\n  %s\n%s" % (SEED, "\n  ".join(self.history), failure))
        print("\nseed %d:\n  %s" % (SEED, "\n  ".join(self.history)))
        shutil.rmtree(self.cwd, ignore_errors=True)  # kept when a check fails


if __name__ == "__main__":
    unittest.main()
