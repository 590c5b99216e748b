"""Calls that end at the worst moment: the program killed (SIGKILL) or the
caller's carrier dropped at random points of a call, many times over, in a
door directory that holds callers, a top ten and bulletins.

Besides the faults at random moments, a preloaded shim (fault_shim.c) kills
calls at chosen file operations, just before or just after them: the writes
of the log entries, of a new caller's record and of each save, one write of
the bulletins, and the renames that put the bulletins in place (found by a
first call that notes its file operations). Meanwhile another node plays
level 1 through its walkthrough and is killed just before or just after the
rename that puts its new top ten in place.

After every fault, and at the end:
- the user base is a whole number of valid 138-byte records, each caller at
  most once, and no caller who was in it is lost;
- the top ten is exactly 690 bytes in falling order and no entry is lost;
- each bulletin is absent or whole: its template and the ten lines;
- the next call works: a caller logs on, is found, saves and leaves.

QUABBLER_FAULT_SEED picks the random moments and which kill points run
(printed on failure); QUABBLER_FAULT_ROUNDS (default 1) repeats the round,
and from the second round on every kill point runs.
"""

import os
import random
import select
import shutil
import signal
import struct
import threading
import time
import traceback
import unittest

import calls
import harness
import records
from records import door_sys
from sysop_tool import write_top_ten

SEED = int(os.environ.get("QUABBLER_FAULT_SEED", str(int(time.time()))))
ROUNDS = int(os.environ.get("QUABBLER_FAULT_ROUNDS", "1"))
WAIT = 30.0
NAMES = ["Fault Able", "Fault Baker", "Fault Charlie", "Fault Dog", "Fault Easy"]
SETTLED = ["Settled One", "Settled Two"]  # callers made before the faults
WALKER = "Fault Walker"  # with the round's number after the first: a new caller each round
SHIM = os.environ.get("FAULT_SHIM")


def top_ten(cwd):
    return {name: score for name, score in records.top_ten(cwd) if name}


def check_bulletin(cwd, name, template_name, ansi):
    path = os.path.join(cwd, name)
    if not os.path.exists(path):
        return
    data = harness.read(path)
    template = harness.read(os.path.join(cwd, template_name))
    assert data.startswith(template), "%s does not start with its template" % name
    table = data[len(template):]
    if ansi:
        assert table.startswith(b"\x1b[0;1m"), "%s: no colour reset before the table" % name
        table = table[len(b"\x1b[0;1m"):]
    lines = table.split(b"\r\n")
    assert lines[-1] == b"" and len(lines) == 11, "%s holds %d lines after its template" % (name, len(lines) - 1)
    for place, line in enumerate(lines[:-1], 1):
        if ansi:
            colour = b"\x1b[41m" if place % 2 else b"\x1b[42m"
            assert line.startswith(colour), "%s line %d: %r" % (name, place, line)
            line = line[len(colour):]
        assert len(line) == 79 and line[:2] == b"%2d" % place, "%s line %d: %r" % (name, place, line)


class Files:
    """What the shared files must keep, checked after every fault."""

    def __init__(self, cwd):
        self.cwd = cwd
        self.callers = set()   # callers known to be in the user base
        self.best = {}         # top-ten entries known to be there
        self.lock = threading.Lock()

    def check(self):
        # A write of another node that runs at this moment is given a moment
        # to finish; damage that is really there stays.
        for attempt in range(3):
            try:
                return self._check()
            except AssertionError:
                if attempt == 2:
                    raise
                time.sleep(0.3)

    def _check(self):
        with self.lock:
            records = harness.user_records(self.cwd)  # whole records
            names = [r["Name"] for r in records]
            assert len(names) == len(set(names)), "a caller twice in the user base: %r" % names
            assert self.callers <= set(names), "callers lost: %r" % (self.callers - set(names))
            for r in records:
                assert r["Name"] in NAMES + SETTLED or r["Name"].startswith(("Inject ", WALKER)), r
                assert r["FirstOption"] in (0, 1) and r["ShowMessages"] in (0, 1) and r["LinePacing"] in (0, 1), r
                assert 1 <= r["CurrentLevel"] <= 6, r
            table = top_ten(self.cwd)
            for name, score in self.best.items():
                assert table.get(name, -1) >= score, "top-ten entry of %s lost: %r" % (name, table)
            self.best.update(table)
            check_bulletin(self.cwd, "QW_Scores.Txt", "QW18.Txt", False)
            check_bulletin(self.cwd, "QW_Scores.Ans", "QW18.Ans", True)


def write_users(cwd, names):
    data = b""
    for name in names:
        record = bytearray(138)
        raw = name.encode("cp437")
        record[0] = len(raw)
        record[1:1 + len(raw)] = raw
        struct.pack_into("<iiii", record, 65, 1, 2, 1, 25)
        record[81] = record[82] = 1
        data += bytes(record)
    with open(os.path.join(cwd, "Quabbler.Usr"), "wb") as f:
        f.write(data)


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        # A board that has seen winners before.
        write_top_ten(self.cwd, [("Old Timer", 40), (SETTLED[0], 25), ("Fault Dog", 7), ("Low Score", 1)])
        write_users(self.cwd, SETTLED)
        self.files = Files(self.cwd)
        self.files.callers.update(SETTLED)
        self.faults = []

    def start(self, node, name, kill_at=None, ops_log=None):
        drop = os.path.join(self.cwd, "node%d.sys" % node)
        door_sys(drop, node, name)
        env = None
        if kill_at or ops_log:
            env = {"LD_PRELOAD": SHIM, "QUABBLER_KILL_AT": kill_at or "", "QUABBLER_FILE_OPS": ops_log or ""}
            if os.environ.get("QUABBLER_SANITIZE"):
                env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        return harness.Door(["/DROP:" + drop], self.cwd, caller=True, env=env)

    def kill_points(self, rnd):
        """The file operations of a new caller's call that logs on, accepts
        the options and quits, found by one such call run to its end: each as
        (kill point, whether the caller's record exists once it is reached)."""
        ops_log = os.path.join(self.cwd, "file-ops.txt")
        self.injected_call("Inject counting", None, ops_log)
        with self.files.lock:
            self.files.callers.add("Inject counting")
        ops = []
        with open(ops_log) as f:
            for line in f:
                kind, number, path = line.rstrip("\n").split(" ", 2)
                ops.append(("%s:%s" % (kind, number), os.path.basename(path)))
        os.unlink(ops_log)
        first = {}
        for i, (point, name) in enumerate(ops):
            first.setdefault(name, i)
        record = first["Quabbler.Usr"]  # the new caller's record
        # An unlink counts only for a file this call wrote itself: the sweep
        # of a temporary left by a call killed meanwhile (the random moments
        # run beside this) happens in one call and not the next.
        written = set()
        own_unlinks = set()
        for i, (point, name) in enumerate(ops):
            if point.startswith("write"):
                written.add(name)
            elif point.startswith("unlink") and name in written:
                own_unlinks.add(i)
        chosen = {i for i, (point, name) in enumerate(ops) if name in ("Quabbler.Usr", "Quabbler.Log")
                  or point.startswith("rename") or i in own_unlinks}
        bulletin_writes = [i for i, (point, name) in enumerate(ops)
                           if point.startswith("write") and name.startswith("QW_Scores")]
        assert bulletin_writes and len(chosen) >= 5, "unexpected file operations: %r" % ops
        chosen.add(rnd.choice(bulletin_writes))
        points = []
        for i in sorted(chosen):
            points.append((ops[i][0], i > record))
            points.append((ops[i][0] + ":after", i >= record))
        return points

    def injected_call(self, name, kill_at, ops_log=None):
        """A new caller's call (log on, accept the options, quit) that the
        shim ends at the operation `kill_at` (or, without one, runs to its
        end noting its file operations)."""
        if kill_at:
            self.faults.append("killed at %s as %s" % (kill_at, name))
        door = self.start(1, name, kill_at, ops_log)
        try:
            try:
                door.wait_for("Press Any Key...", side="remote", timeout=WAIT)
                door.key(b" ", side="remote", settle=0)
                door.wait_for("Main Menu", side="remote", timeout=WAIT)
                calls.save_options_and_quit(door, side="remote", timeout=WAIT)
            except AssertionError:
                pass  # ended where it was killed
            code = door.wait_exit(timeout=WAIT)
            expected = -signal.SIGKILL if kill_at else 0
            assert code == expected, "%s: exit code %s" % (kill_at or "no kill", code)
        finally:
            door.close()

    def injected_calls(self, round, failures):
        rnd = random.Random("%d/%d/inject" % (SEED, round))
        try:
            points = self.kill_points(rnd)
            # A short run takes a share of them; a long one takes them all.
            if round == 0:
                points = rnd.sample(points, min(6, len(points)))
            for i, (point, recorded) in enumerate(points):
                name = "Inject %d" % (100 * round + i)
                self.injected_call(name, point)
                if recorded:
                    with self.files.lock:
                        self.files.callers.add(name)
                self.files.check()
        except Exception:
            failures.append(traceback.format_exc())

    def whole_call(self, name, node=1):
        """A call that runs to its end: the next call works."""
        door = self.start(node, name)
        try:
            door.wait_for("Press Any Key...", side="remote", timeout=WAIT)
            door.key(b" ", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote", timeout=WAIT)
            calls.save_options_and_quit(door, side="remote", timeout=WAIT)
            self.assertEqual(door.wait_exit(timeout=WAIT), 0)
        finally:
            door.close()
        with self.files.lock:
            self.files.callers.add(name)

    def faulty_call(self, node, rnd):
        """One call that a fault ends at a random point."""
        name = rnd.choice(NAMES)
        phase = rnd.choice(["logon", "play", "options", "leave", "leave"])
        fault = rnd.choice(["kill", "kill", "carrier"])
        # The files are written within a few milliseconds of the key that
        # asks for it: most faults land there, the others anywhere after.
        if phase == "logon":
            delay = rnd.uniform(0.0, 2.5)
        elif rnd.random() < 0.6:
            delay = rnd.uniform(0.0, 0.012)
        else:
            delay = rnd.uniform(0.0, 0.15)
        self.faults.append("%s during %s after %.3f s as %s" % (fault, phase, delay, name))
        door = self.start(node, name)
        try:
            if phase != "logon":
                door.wait_for("Press Any Key...", side="remote", timeout=WAIT)
                with self.files.lock:
                    self.files.callers.add(name)  # added: it must stay
                door.key(b" ", side="remote", settle=0)
                door.wait_for("Main Menu", side="remote", timeout=WAIT)
                if phase == "play":
                    door.key(b"p", side="remote", settle=0.0)
                elif phase == "options":
                    door.key(b"o", side="remote", settle=0)
                    door.wait_for("Options Menu", side="remote", timeout=WAIT)
                    door.keys([b"m", b"t"], side="remote", gap=0.05)
                    door.key(b"a", side="remote", settle=0.0)
                else:
                    door.key(b"q", side="remote", settle=0.0)
            door.pump(delay)
            if fault == "kill":
                os.kill(door.pid, signal.SIGKILL)
                door.wait_exit(timeout=WAIT)
            else:
                door.hang_up_caller()
                self.assertIn(door.wait_exit(timeout=WAIT), (0, 2))
        finally:
            door.close()
        self.files.check()

    def walker(self, node, round, failures):
        """Level 1 played to the goal, killed just before or just after the
        rename that puts the new top ten in place (without the shim, within a
        few milliseconds of the completion box reaching the caller)."""
        rnd = random.Random("%d/%d/walker" % (SEED, round))
        # Until the table is full of walkers' totals, each walker's total
        # enters it; past that, the kill falls at the completion box.
        kill_at = "rename:1" + rnd.choice(["", ":after"]) if SHIM and round < 6 else None
        # A new caller, whose completed level always enters the top ten.
        walker = WALKER if round == 0 else "%s %d" % (WALKER, round + 1)
        try:
            door = self.start(node, walker, kill_at)
            try:
                door.wait_for("Press Any Key...", side="remote", timeout=WAIT)
                door.key(b" ", side="remote", settle=0)
                door.wait_for("Main Menu", side="remote", timeout=WAIT)
                with self.files.lock:
                    self.files.callers.add(walker)
                calls.start_level(door, side="remote", timeout=WAIT)
                harness.play_walkthrough(door, 1, side="remote", wait_after_last=False)
                if kill_at:
                    self.faults.append("walker killed at %s" % kill_at)
                    door.wait_exit(timeout=WAIT)
                    assert door.exit_code == -signal.SIGKILL, "walker: exit code %s" % door.exit_code
                    with self.files.lock:
                        entered = walker in top_ten(self.cwd)
                    assert entered == kill_at.endswith("after"), "walker killed at %s: in the top ten %s" % (
                        kill_at, entered)
                    return
                box = b"\xda" + b"\xc4" * 26 + b"\xbf"
                seen = bytearray()
                deadline = time.monotonic() + WAIT
                while box not in seen and time.monotonic() < deadline:
                    ready, _, _ = select.select([door.caller_fd], [], [], 0.001)
                    if ready:
                        seen += os.read(door.caller_fd, 65536)
                if box not in seen:
                    raise AssertionError("the walker never reached the goal")
                kill_after = rnd.uniform(0.0, 0.003)
                self.faults.append("walker killed %.4f s after its completion box" % kill_after)
                time.sleep(kill_after)
                os.kill(door.pid, signal.SIGKILL)
                door.wait_exit(timeout=WAIT)
            finally:
                door.close()
        except Exception:
            failures.append(traceback.format_exc())

    def faulty_calls(self, node, walker, round, failures):
        rnd = random.Random("%d/%d/%d" % (SEED, round, node))
        try:
            cycles = 0
            while walker.is_alive() or cycles < 5:
                self.faulty_call(node, rnd)
                cycles += 1
        except Exception:
            failures.append(traceback.format_exc())

    def test_faults_at_random_moments(self):
        try:
            self.files.check()
            for round in range(ROUNDS):
                failures = []
                walker = threading.Thread(target=self.walker, args=(2, round, failures))
                walker.start()
                # Two nodes meet their faults while the walker plays: chosen
                # kill points on one, random moments on the other.
                faulty = [threading.Thread(target=self.faulty_calls, args=(3, walker, round, failures))]
                if SHIM:
                    faulty.append(threading.Thread(target=self.injected_calls, args=(round, failures)))
                else:
                    faulty.append(threading.Thread(target=self.faulty_calls, args=(1, walker, round, failures)))
                for thread in faulty:
                    thread.start()
                for thread in [walker] + faulty:
                    thread.join()
                self.assertEqual(failures, [], "\n".join(failures))
                self.files.check()
            # The next call works.
            self.whole_call(SETTLED[0])
            self.files.check()
            self.assertEqual(sum(1 for r in harness.user_records(self.cwd) if r["Name"] == SETTLED[0]), 1)
            check_bulletin(self.cwd, "QW_Scores.Txt", "QW18.Txt", False)
            self.assertTrue(os.path.exists(os.path.join(self.cwd, "QW_Scores.Txt")))
            print("\n%d faults, seed %d:\n  %s" % (len(self.faults), SEED, "\n  ".join(self.faults)))
            shutil.rmtree(self.cwd, ignore_errors=True)  # kept when a check fails
        except AssertionError as failure:
            raise AssertionError("seed %d, faults:\n  %s\n%s" % (SEED, "\n  ".join(self.faults), failure))


if __name__ == "__main__":
    unittest.main()
