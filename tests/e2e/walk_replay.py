"""Replays a level's walkthrough (maps/levelN.walk) through the real program
in real time, as a caller at the local console plays it: the keys at their
moments from the first one on, each moved early or late by up to 50 ms at
random, and the level must end with its completion box.

    walk_replay.py LEVEL SEED [JITTER_MS] [--cost]

Run as a program of its own, so several replays at once do not share one
Python interpreter's timing; the exit status is 0 for a win. `replay_many`
runs several at once and returns what went wrong with each. With --cost a
win prints "cost CPU_SECONDS WALL_SECONDS PEAK_KB": the door's CPU over the level,
from the first key to the completion box (the benchmarks' playing node)."""

import os
import random
import select
import struct
import subprocess
import sys
import time

import calls
import harness

JITTER_MS = 50
WAIT = 60.0  # seconds for anything the program shows, on a loaded machine


def write_user(cwd, name, level):
    """A caller's record (Quabbler.Usr) who has finished every level before
    `level` and plays it next."""
    record = bytearray(138)
    encoded = name.encode("cp437")
    record[0] = len(encoded)
    record[1:1 + len(encoded)] = encoded
    struct.pack_into("<iiii", record, 65, level - 1, level, level - 1, 0)
    record[81] = 1  # first option
    record[82] = 1  # messages shown
    with open(os.path.join(cwd, "Quabbler.Usr"), "wb") as f:
        f.write(record)


def drain(door, until, raw):
    """Reads the console without interpreting it until the monotonic time
    `until`: the program never waits for room on its screen, and the
    replay's timing does not wait for a terminal emulator."""
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select([door.console_fd], [], [], min(left, 0.02))
        if ready:
            try:
                data = os.read(door.console_fd, 65536)
            except OSError:
                data = b""
            raw += data


def cpu_seconds(pid):
    """The scheduler's count of the time `pid` has run, in seconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def peak_kb(pid):
    """The most resident memory `pid` has had (VmHWM), in KB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def replay(level, seed, jitter_ms=JITTER_MS, cost=None):
    """Plays `level` once; None for a win, else what went wrong. When `cost`
    is a list, the door's CPU seconds and the wall seconds from the first
    key to the completion box are appended to it."""
    cwd = harness.door_dir()
    write_user(cwd, "WALK ER%d" % level, level)
    door = harness.Door(["/PORT:0", "/Min:60", "/F:Walk", "/L:Er%d" % level], cwd)
    try:
        door.wait_for("Press Any Key...", timeout=WAIT)
        door.key(b" ", settle=0)
        door.wait_for("Main Menu", timeout=WAIT)
        calls.start_level(door, timeout=WAIT)
        rnd = random.Random(seed * 1000 + level)
        raw = bytearray()
        moment = time.monotonic() + 0.5
        started, cpu_before = time.monotonic(), cpu_seconds(door.pid)
        for key, pause in harness.walkthrough(level):
            if key:
                drain(door, moment + rnd.uniform(-jitter_ms, jitter_ms) / 1000.0, raw)
                os.write(door.console_fd, key)
            moment += pause
        door.local.feed(bytes(raw))
        door.wait_for(calls.LEVEL_COMPLETE, timeout=WAIT)
        if cost is not None:
            cost.append((cpu_seconds(door.pid) - cpu_before, time.monotonic() - started, peak_kb(door.pid)))
        return None
    except AssertionError as failure:
        return "level %d, seed %d: %s" % (level, seed, failure)
    finally:
        door.close()
        harness.shutil.rmtree(cwd, ignore_errors=True)


def replay_many(runs, jitter_ms=JITTER_MS):
    """Runs every (level, seed) of `runs` at once, each in a program of its
    own; returns the failures' reports."""
    here = os.path.abspath(__file__)
    children = [(level, seed, subprocess.Popen([sys.executable, here, str(level), str(seed), str(jitter_ms)],
                                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
                for level, seed in runs]
    failures = []
    for level, seed, child in children:
        output, _ = child.communicate()
        if child.returncode != 0:
            failures.append("level %d, seed %d failed:\n%s" % (level, seed, output.decode(errors="replace")))
    return failures


if __name__ == "__main__":
    arguments = [a for a in sys.argv[1:] if a != "--cost"]
    cost = [] if "--cost" in sys.argv[1:] else None
    problem = replay(int(arguments[0]), int(arguments[1]), int(arguments[2]) if len(arguments) > 2 else JITTER_MS,
                     cost)
    if problem:
        print(problem)
    elif cost:
        print("cost %.6f %.3f %d" % cost[0])
    sys.exit(1 if problem else 0)
