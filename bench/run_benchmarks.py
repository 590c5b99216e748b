"""Measures the real program the way a board runs it and writes the figures,
each beside its goal, to docs/benchmarks.md.

    python3 bench/run_benchmarks.py [--build DIR] [--output FILE] [--quick]

The program runs under the end-to-end harness (tests/e2e/harness.py): a
pseudo-terminal as the local console and a pseudo-terminal pair as the
caller's COM1. Figures:

- idle cost: CPU time of one node, then of 16 nodes at once, waiting 30 s at
  the main menu (the spinner turning), as a share of one core;
- responsiveness: a caller's key at the main menu until the moved selection
  (the cursor move to the next item) reaches the caller's terminal, over
  200 keys sent at random moments of the spinner's frames;
- timing accuracy: a walk, a jump and the spinner's frames, from the moments
  their pictures reach the caller, against the program's own rules (50 ms
  per animation unit; a spinner frame is 3 ticks of 1/18.2 s);
- peak memory (maximum resident set) of a whole call that plays level 1
  through its walkthrough;
- a playing node: the CPU of the door replaying each level's walkthrough in
  real time at the local console (tests/e2e/walk_replay.py, all six at
  once), from the first key to the completion box, as a share of one core;
- output: bytes of each map's full draw and per game step with the critters
  moving (bench_map_output, on the fake platform), and the serial send path
  (bench_serial_send).

- wake-ups (voluntary context switches, from /proc) a second at the main
  menu, in "Press Any Key..." and standing still in level 1, over 10 s each;
  idle CPU at the main menu over 20 s, one node and sixteen (local and on a
  line); key to first response byte; how long after the caller's last byte
  of a response the local screen gets its own; resident memory of a whole
  call, local and on a line: each beside the same figure of a floor program
  (bench_floor: a pseudo-terminal line and one blocking poll that answers
  each key with a few bytes) measured in the same run.

--quick shortens the waits (5 s instead of 30 s, 50 keys), for trying the
script; the document then says so.
"""

import argparse
import datetime
import os
import platform
import random
import re
import select
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

TICK_MS = 86400000.0 / 1573040  # one tick of the day's 1,573,040
UNIT_MS = 50.0                   # one animation unit: one shot step

# A picture's rows: each next one a row down ("ESC [ B", which a board that
# turns LF into CR LF leaves alone) and back under the first column.
DOWN = b"\x1b[B"
PICTURE_STANDING = b"O" + DOWN + b"\b\b/\xb3\\" + DOWN + b"\b\b\b/ \\"
PICTURE_WALK = (b"O" + DOWN + b"\b\xb3\\" + DOWN + b"\b\b\b/|", b"O" + DOWN + b"\b\b/\xb3" + DOWN + b"\b|\\")
PICTURE_JUMP_RIGHT = b"O" + DOWN + b"\b\b/\xb3\\" + DOWN + b"\b\b\b.\\"
SPINNER_FRAMES = [f + b"\x1b[D" for f in (b"/", b"-", b"\\", b"|")]


class Recorder:
    """Everything the caller receives, with the moment each piece arrived."""

    def __init__(self, door):
        self.door = door
        self.data = bytearray()
        self.times = []  # (offset where a read began, perf_counter at its arrival)

    def pump(self, seconds):
        deadline = time.perf_counter() + seconds
        while True:
            left = deadline - time.perf_counter()
            fds = [fd for fd in (self.door.caller_fd, self.door.console_fd) if fd is not None]
            ready, _, _ = select.select(fds, [], [], max(0.0, left))
            now = time.perf_counter()
            for fd in ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    chunk = b""
                if fd == self.door.caller_fd:
                    self.times.append((len(self.data), now))
                    self.data += chunk
                    self.door.remote.feed(chunk)
                else:
                    self.door.local.feed(chunk)
            if left <= 0:
                return

    def time_at(self, offset):
        """Arrival of the byte at `offset`."""
        arrived = None
        for start, moment in self.times:
            if start > offset:
                break
            arrived = moment
        return arrived

    def find_all(self, pattern, start=0):
        found = []
        at = self.data.find(pattern, start)
        while at >= 0:
            found.append(at)
            at = self.data.find(pattern, at + 1)
        return found


def voluntary_switches(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def peak_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    # The scheduler's own count of the time the process ran, in nanoseconds:
    # the clock ticks of /proc/<pid>/stat (10 ms each) are too coarse for a
    # node that runs well under a millisecond a second.
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    low = int(k)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (k - low)


class Bench:
    def __init__(self, harness, quick):
        self.harness = harness
        self.quick = quick
        self.doors = []

    def door(self, name, line=True, floor=False):
        cwd = getattr(self, "cwd", None) or self.harness.door_dir()
        self.cwd = cwd
        first, last = name.split(" ", 1)
        wrapper = [self.floor_path] if floor else None
        door = self.harness.Door(["/PORT:%d" % (1 if line else 0), "/F:" + first, "/L:" + last, "/MIN:30"],
                                 cwd, caller=line, wrapper=wrapper)
        self.doors.append(door)
        return door

    floor_path = None

    def side(self, door):
        return "remote" if door.caller_fd is not None else "local"

    def to_main_menu(self, door):
        side = self.side(door)
        door.wait_for("Press Any Key...", side=side, timeout=60)
        door.key(b" ", side=side, settle=0.2)
        door.wait_for("Main Menu", side=side, timeout=60)

    # --- wake-ups -------------------------------------------------------------
    def wakeups(self, seconds):
        """Voluntary context switches a second: at the main menu, in the
        log-on's "Press Any Key...", standing still in level 1; the floor
        beside them."""
        result = {}
        door = self.door("Wake Counter")
        floor = self.door("Floor Program", floor=True)
        door.wait_for("Press Any Key...", side="remote", timeout=60)
        self.pump_all([door, floor], 1.0)
        result["press_any_key"] = self.switch_rate(door, seconds, [floor])
        door.key(b" ", side="remote", settle=0.2)
        door.wait_for("Main Menu", side="remote", timeout=60)
        self.pump_all([door, floor], 1.0)
        floor_before = voluntary_switches(floor.pid)
        start = time.monotonic()
        result["menu"] = self.switch_rate(door, seconds, [floor])
        result["floor"] = (voluntary_switches(floor.pid) - floor_before) / (time.monotonic() - start)
        door.key(b"p", side="remote", settle=0.2)
        door.wait_for("Health", side="remote", timeout=30)
        self.pump_all([door, floor], 1.5)
        result["level1"] = self.switch_rate(door, seconds, [floor])
        self.close()
        return result

    def switch_rate(self, door, seconds, others=()):
        before = voluntary_switches(door.pid)
        start = time.monotonic()
        self.pump_all([door] + list(others), seconds)
        return (voluntary_switches(door.pid) - before) / (time.monotonic() - start)

    # --- idle cost beside the floor --------------------------------------------
    def idle_nodes(self, nodes, seconds, line):
        doors = [self.door("Idle Caller%d" % i, line=line) for i in range(nodes)]
        floors = [self.door("Floor Caller%d" % i, line=line, floor=True) for i in range(nodes)]
        for door in doors:
            door.wait_for("Press Any Key...", side=self.side(door), timeout=60)
        for door in doors:
            door.key(b" ", side=self.side(door), settle=0.0)
        for door in doors:
            door.wait_for("Main Menu", side=self.side(door), timeout=60)
        self.pump_all(doors + floors, 1.0)
        everyone = doors + floors
        before = [cpu_seconds(d.pid) for d in everyone]
        switches = [voluntary_switches(d.pid) for d in everyone]
        start = time.monotonic()
        self.pump_all(everyone, seconds)
        elapsed = time.monotonic() - start
        after = [cpu_seconds(d.pid) for d in everyone]
        switched = [voluntary_switches(d.pid) - b for d, b in zip(everyone, switches)]
        alive = all(d.poll_exit() is None for d in doors)
        self.close()
        used = [a - b for a, b in zip(after, before)]
        return {"nodes": nodes, "seconds": elapsed, "line": line, "alive": alive,
                "cpu": sum(used[:nodes]), "share": sum(used[:nodes]) / elapsed,
                "floor_cpu": sum(used[nodes:]), "floor_share": sum(used[nodes:]) / elapsed,
                "wakes": sum(switched[:nodes]) / elapsed / nodes}

    # --- key to first response byte, and the local screen behind the line ------
    def first_byte(self, door, keys, side):
        rec = Recorder(door)
        rec.pump(0.5)
        fd_out = door.caller_fd if side == "remote" else door.console_fd
        fd_in = fd_out
        rnd = random.Random(2)
        latencies = []
        for i in range(keys):
            key = b"2" if i % 2 == 0 else b"8"
            while True:  # not into a spinner frame's own output
                ready, _, _ = select.select([door.caller_fd, door.console_fd] if door.caller_fd is not None
                                            else [door.console_fd], [], [], 0)
                if not ready:
                    break
                rec.pump(0.0)
            sent = time.perf_counter()
            os.write(fd_in, key)
            ready, _, _ = select.select([fd_out], [], [], 5.0)
            arrived = time.perf_counter()
            if not ready:
                raise RuntimeError("key %d: no answer" % i)
            rec.pump(0.0)
            latencies.append((arrived - sent) * 1000.0)
            rec.pump(rnd.uniform(0.03, 0.12))
        return statistics.median(latencies)

    def latency(self, keys):
        result = {}
        for name, line, side in (("line", True, "remote"), ("local", False, "local")):
            door = self.door("First Byte", line=line)
            self.to_main_menu(door)
            result[name] = self.first_byte(door, keys, side)
            floor = self.door("Floor Byte", line=line, floor=True)
            self.pump_all([floor], 0.3)
            result[name + "_floor"] = self.first_byte(floor, keys, side)
            self.close()
        return result

    def local_behind(self, keys):
        """For each key from the caller at the main menu: the arrival of the
        local screen's last byte of the answer less that of the caller's."""
        door = self.door("Both Screens")
        self.to_main_menu(door)
        lags = []
        for i in range(keys):
            self.pump_all([door], 0.02)
            last = {}
            os.write(door.caller_fd, b"2" if i % 2 == 0 else b"8")
            until = time.perf_counter() + 0.03
            while time.perf_counter() < until:
                ready, _, _ = select.select([door.caller_fd, door.console_fd], [], [], 0.002)
                for fd in ready:
                    data = os.read(fd, 65536)
                    if data:
                        last[fd] = time.perf_counter()
                        (door.remote if fd == door.caller_fd else door.local).feed(data)
            if door.caller_fd in last and door.console_fd in last:
                lags.append((last[door.console_fd] - last[door.caller_fd]) * 1000.0)
        self.close()
        return {"keys": len(lags), "median": statistics.median(lags), "max": max(lags)}

    def at_main_menu(self, door):
        door.wait_for("Press Any Key...", side="remote", timeout=60)
        door.key(b" ", side="remote", settle=0.2)
        door.wait_for("Main Menu", side="remote", timeout=60)

    def close(self):
        for door in self.doors:
            door.close()
        self.doors = []

    # --- idle cost --------------------------------------------------------
    def idle(self, nodes, seconds):
        doors = [self.door("Idle Caller%d" % i) for i in range(nodes)]
        for door in doors:
            door.wait_for("Press Any Key...", side="remote", timeout=60)
        for door in doors:
            door.key(b" ", side="remote", settle=0.0)
        for door in doors:
            door.wait_for("Main Menu", side="remote", timeout=60)
        # Let the screens settle, then count only the waiting.
        self.pump_all(doors, 1.0)
        before = [cpu_seconds(d.pid) for d in doors]
        start = time.monotonic()
        self.pump_all(doors, seconds)
        elapsed = time.monotonic() - start
        after = [cpu_seconds(d.pid) for d in doors]
        alive = all(d.poll_exit() is None for d in doors)
        for door in doors:
            door.key(b"q", side="remote", settle=0.0)
        for door in doors:
            door.wait_exit(timeout=60)
        self.close()
        used = sum(a - b for a, b in zip(after, before))
        return {"nodes": nodes, "seconds": elapsed, "cpu": used, "share": used / elapsed, "alive": alive}

    @staticmethod
    def pump_all(doors, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for door in doors:
                door.pump(0.0)
            time.sleep(0.02)

    # --- responsiveness -----------------------------------------------------
    def responsiveness(self, keys):
        door = self.door("Quick Fingers")
        self.at_main_menu(door)
        rec = Recorder(door)
        rec.pump(0.5)
        rnd = random.Random(1)
        latencies = []
        item = 1
        for i in range(keys):
            key, item = (b"2", 2) if item == 1 else (b"8", 1)
            target = b"\x1b[%d;24H" % (9 + item)
            start_offset = len(rec.data)
            sent = time.perf_counter()
            os.write(door.caller_fd, key)
            arrived = None
            while arrived is None and time.perf_counter() - sent < 5.0:
                rec.pump(0.0005)
                at = rec.data.find(target, start_offset)
                if at >= 0:
                    arrived = rec.time_at(at + len(target) - 1)
            if arrived is None:
                raise RuntimeError("key %d: the selection did not move" % i)
            latencies.append((arrived - sent) * 1000.0)
            rec.pump(rnd.uniform(0.03, 0.2))  # the next key at another moment of a frame
        door.key(b"q", side="remote", settle=0.0)
        door.wait_exit(timeout=60)
        self.close()
        return {"keys": keys, "median": statistics.median(latencies), "p99": percentile(latencies, 99),
                "max": max(latencies), "min": min(latencies)}

    # --- timing accuracy ----------------------------------------------------
    def timing(self):
        door = self.door("Stop Watch")
        self.at_main_menu(door)
        rec = Recorder(door)
        # Spinner frames at the main menu.
        start = len(rec.data)
        rec.pump(6.0 if not self.quick else 3.0)
        frames = sorted(at for pattern in SPINNER_FRAMES for at in rec.find_all(pattern, start))
        frame_times = [rec.time_at(at) for at in frames]
        intervals = [(b - a) * 1000.0 for a, b in zip(frame_times, frame_times[1:])]
        spinner = {"frames": len(intervals), "mean": statistics.mean(intervals),
                   "median": statistics.median(intervals), "expected": 3 * TICK_MS}

        # Level 1 from its start: a walk, a second walk asked for during the
        # first, then the jump over the pond (as the walkthrough goes).
        os.write(door.caller_fd, b"p")
        rec.pump(0.1)
        door.wait_for("Health", side="remote", timeout=30)
        rec.pump(1.0)
        start = len(rec.data)
        os.write(door.caller_fd, b"6")
        rec.pump(0.3)
        os.write(door.caller_fd, b"6")
        rec.pump(2.5)
        walks = sorted(at for pattern in PICTURE_WALK for at in rec.find_all(pattern, start))
        stands = rec.find_all(PICTURE_STANDING, start)
        if len(walks) < 2 or not stands:
            raise RuntimeError("the walks were not seen")
        first_stand = next(at for at in stands if at > walks[0])
        walk = {
            "half": (rec.time_at(first_stand) - rec.time_at(walks[0])) * 1000.0, "half_units": 10,
            "whole": (rec.time_at(walks[1]) - rec.time_at(walks[0])) * 1000.0, "whole_units": 21,
        }
        start = len(rec.data)
        os.write(door.caller_fd, b"9")
        rec.pump(4.0)
        jumps = rec.find_all(PICTURE_JUMP_RIGHT, start)
        landing = [at for at in rec.find_all(PICTURE_STANDING, start) if jumps and at > jumps[-1]]
        if not jumps or not landing:
            raise RuntimeError("the jump was not seen")
        # The take-off's 5 units to the next picture; from each later phase's
        # picture to the next one, and to the landing's standing picture, 6:
        # its own 5 and the shot step that ends each game step.
        units = 5 + 6 * (len(jumps) - 1)
        jump = {"pictures": len(jumps), "units": units,
                "measured": (rec.time_at(landing[0]) - rec.time_at(jumps[0])) * 1000.0}
        door.key(b"q", side="remote", settle=0.3)
        door.wait_for("Main Menu", side="remote", timeout=30)
        door.key(b"q", side="remote", settle=0.0)
        door.wait_exit(timeout=60)
        self.close()
        return {"spinner": spinner, "walk": walk, "jump": jump}

    # --- peak memory of a whole call ------------------------------------------
    def whole_calls(self):
        line = self.whole_call(True)
        local = self.whole_call(False)
        floor = self.door("Floor Memory", floor=True)
        self.pump_all([floor], 1.0)
        floor_kb = peak_kb(floor.pid)
        self.close()
        return {"line": line, "local": local, "floor_kb": floor_kb}

    def whole_call(self, line=True):
        door = self.door("Whole Call" if line else "Whole Local", line=line)
        side = self.side(door)
        # The kernel's high-water mark of the process's own image: the
        # resource usage of the child would count the forked harness too.
        peak = {"kb": 0}
        plain_pump = door.pump

        def pump(seconds=0.05):
            plain_pump(seconds)
            try:
                with open("/proc/%d/status" % door.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak["kb"] = max(peak["kb"], int(line.split()[1]))
            except OSError:
                pass

        door.pump = pump
        self.to_main_menu(door)
        door.key(b"p", side=side, settle=0.1)
        door.wait_for("Health", side=side, timeout=30)
        self.harness.play_walkthrough(door, 1, side=side)
        door.wait_for("Level Complete!", side=side, timeout=30)
        door.key(b" ", side=side, settle=0.5)
        for keys, screen in ((b"h", None), (b"s", None), (b" ", None), (b"e", None), (b"o", "Options Menu"),
                             (b"t", None), (b"a", "Main Menu")):
            door.key(keys, side=side, settle=0.5)
            if screen:
                door.wait_for(screen, side=side, timeout=30)
        door.key(b"q", side=side, settle=0.0)
        # Reaped here with its resource usage, instead of by the harness.
        deadline = time.monotonic() + 60
        usage = None
        while time.monotonic() < deadline and usage is None:
            door.pump(0.01)
            pid, status, rusage = os.wait4(door.pid, os.WNOHANG)
            if pid == door.pid:
                door.exit_code = os.waitstatus_to_exitcode(status)
                usage = rusage
        self.close()
        if usage is None:
            raise RuntimeError("the whole call did not end")
        return {"exit": door.exit_code, "maxrss_kb": peak["kb"], "cpu": usage.ru_utime + usage.ru_stime}


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            kb = int(f.readline().split()[1])
            memory = "%.0f GiB" % (kb / 1024 / 1024)
    except (OSError, ValueError, IndexError):
        pass
    return "%s, %d cores, %s, %s %s" % (model, os.cpu_count() or 0, memory, platform.system(), platform.release())


def run_tool(path, *args):
    if not os.path.exists(path):
        return None
    return subprocess.run([path, *args], capture_output=True, text=True, timeout=600).stdout


def critter_pace(maps):
    """(moves, mean ticks between two moves of one critter, fewest) from
    bench_map_output's last line, or None."""
    for line in (maps or "").splitlines():
        if line.startswith("#critters\t"):
            _, moves, mean, fewest = line.split("\t")
            return int(moves), float(mean), int(fewest)
    return None


def ok(flag):
    return "yes" if flag else "**no**"


# The report's prose, filled from the figures; the tables are built from rows.
HEADER = """# Benchmarks

Figures of the real program, measured by `make bench` (bench/run_benchmarks.py),
side by side in one run with a floor program of the project's own (bench/floor.c: the
caller's pseudo-terminal line and one blocking poll that answers each key with a few bytes).

- Date: {date}
- Machine: {machine}
- Load average at the start of the run: {load}
- Program: {program} (git {revision}){quick}

The machine is shared with other work, so CPU and latency figures carry its noise;
the timing ratios are what the caller's terminal saw, output path included.

## Targets

"Before" is the door as it was before its waits slept until the next thing due (for a
playing node: before the dead-end test's trial moves played on a silent copy of the run).
"""

AFTER_TARGETS = """
Wake-ups are counted over {wake_seconds:.0f} s, CPU over {cpu_seconds:.0f} s, both from /proc. Each node's wake-ups
at the main menu while sixteen wait together: {local_wakes:.1f} a second local, {line_wakes:.1f} on lines.
A playing node replays the level's walkthrough in real time at the local console, every key
at its moment (tests/e2e/walk_replay.py); its CPU runs from the first key to the completion box.

## Timings and responsiveness
"""

AFTER_TIMINGS = """
The 99th percentile's bound is half a spinner frame: a key that waited for the
frame's end, or for any pause of the program's own, would show a figure of 80 ms or more.

## Details

- Idle: CPU time (user + system) of the program's processes from /proc while every
  node waits at the main menu with its spinner turning, the caller's line and the
  local console read all the time, from the scheduler's count in /proc/<pid>/schedstat
  (nanoseconds). Every node still running afterwards: {alive}. The waiting loops sleep until the next
  thing is due (the spinner's next frame, the clock's next second, a critter's move,
  the inactivity warning); a key, a hang-up or a signal wakes them at once.
- Key to first response byte: "2" and "8" in turn at the main menu, from the
  caller's line (line) or at the local console of a local game (local), until the
  first byte of the answer arrives; the floor answers the same keys on the same kind
  of pseudo-terminal.
- Local screen behind the caller's: the same keys from the caller; for each, the
  arrival of the last byte on the local console less that of the last byte on the
  caller's line (negative: the local screen was first).
- Responsiveness: "2" and "8" in turn from the caller's side; the figure ends when
  the cursor move to the newly selected item (ESC [ row ; 24 H) has arrived. Keys
  30 to 200 ms apart, at random moments of the spinner's frames. Fastest {fastest:.2f} ms.
- Walk and jump: level 1 from its start; the moments are those at which the pictures
  (walking, standing, jumping) arrived at the caller. A walk is two animation pauses
  of 10 units; a second walk asked for during the first starts after the game step's
  shot step (1 unit). A jump: 5 units at take-off, then each phase drawn and the
  landing take 5 units and the game step's shot step, 6 in all.
- Spinner: {frames} frame intervals at the main menu; median {spinner_median:.2f} ms."""

WHOLE_CALL = """- Whole call ({name}): log-on, level 1 played through its walkthrough to the completion
  box, top ten, options changed and accepted, quit; exit code {exit}, CPU {cpu:.2f} s, maximum
  resident set {maxrss_kb} KB (VmHWM of the process, sampled all through the call)."""

MAP_OUTPUT = """## Output on the caller's line

Each stored map drawn whole by the play screen, then 400 game steps without a key
(the figure kept alive, the critters moving), on the fake platform's virtual clock.
At 2400 bit/s a line carries 240 bytes a second; at 38400 bit/s, 3840.
"""

SERIAL = """## Serial send path

bench_serial_send over a pseudo-terminal pair (the program's send queue and device):

```
{output}
```
"""

# A playing node's CPU before the dead-end test's trials played on a silent
# copy of the run (one replay each, the same machine), and its target.
PLAYING_BEFORE = {1: 0.10, 2: 0.18, 3: 0.31, 4: 0.42, 5: 1.71, 6: 0.43}
PLAYING_TARGET = 0.005


def table(headers, rows):
    lines = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return lines


def against_floor(measured, floor):
    return "%.3f ms (floor + %.3f ms, ratio %.2f)" % (measured, measured - floor, measured / floor)


def target_rows(results, worst_timing):
    wakes, idle1 = results["wakes"], results["idle1"]
    idle16local, idle16line = results["idle16local"], results["idle16line"]
    first, behind, calls = results["first"], results["behind"], results["calls"]
    floor_kb = calls["floor_kb"]
    local_mb, line_mb = calls["local"]["maxrss_kb"] / 1024.0, calls["line"]["maxrss_kb"] / 1024.0
    rows = [
        ("Wake-ups a second at the main menu (voluntary context switches)", "22.6", "≤ 8",
         "%.1f" % wakes["menu"], "%.1f" % wakes["floor"], wakes["menu"] <= 8),
        ("Wake-ups a second in \"Press Any Key...\"", "—", "≤ 2",
         "%.1f" % wakes["press_any_key"], "%.1f" % wakes["floor"], wakes["press_any_key"] <= 2),
        ("Wake-ups a second standing still in level 1", "~90", "≤ 3",
         "%.1f" % wakes["level1"], "%.1f" % wakes["floor"], wakes["level1"] <= 3),
        ("Idle CPU at the main menu, one node, %.0f s" % idle1["seconds"], "0.18%", "≤ 0.07%",
         "%.3f%%" % (100 * idle1["share"]), "%.3f%%" % (100 * idle1["floor_share"]), idle1["share"] <= 0.0007),
        ("Sixteen idle nodes at the main menu, together, local", "2.5%", "< 1%",
         "%.2f%%" % (100 * idle16local["share"]), "%.2f%%" % (100 * idle16local["floor_share"]),
         idle16local["share"] < 0.01),
        ("Sixteen idle nodes at the main menu, together, line and console", "3.7%", "< 1%",
         "%.2f%%" % (100 * idle16line["share"]), "%.2f%%" % (100 * idle16line["floor_share"]),
         idle16line["share"] < 0.01),
        ("Key to first response byte, median, line", "0.18 ms", "within 0.1 ms of the floor",
         against_floor(first["line"], first["line_floor"]), "%.3f ms" % first["line_floor"],
         first["line"] - first["line_floor"] <= 0.1),
        ("Key to first response byte, median, local", "0.23 ms", "within 0.1 ms of the floor",
         against_floor(first["local"], first["local_floor"]), "%.3f ms" % first["local_floor"],
         first["local"] - first["local_floor"] <= 0.1),
        ("Local screen's last byte after the caller's, median of %d keys" % behind["keys"], "15.5 ms", "≤ 1 ms",
         "%.3f ms (most %.3f ms)" % (behind["median"], behind["max"]), "—", behind["median"] <= 1.0),
        ("Resident memory of a whole call, local", "4.4 MB", "< 4 MB",
         "%.2f MB (floor ratio %.1f)" % (local_mb, calls["local"]["maxrss_kb"] / max(floor_kb, 1)),
         "%.2f MB" % (floor_kb / 1024.0), local_mb < 4),
        ("Resident memory of a whole call, line", "3.6 MB", "< 4 MB",
         "%.2f MB (floor ratio %.1f)" % (line_mb, calls["line"]["maxrss_kb"] / max(floor_kb, 1)),
         "%.2f MB" % (floor_kb / 1024.0), line_mb < 4),
        ("Every timing of the play and the menus (rows below)", "within 2%", "within 2%",
         "worst %.2f%%" % (100 * worst_timing), "—", worst_timing <= 0.02),
    ]
    for level, cost in sorted(results.get("playing", {}).items()):
        share = cost["share"] if cost else None
        before = PLAYING_BEFORE.get(level)
        rows.append(("CPU of a node playing level %d through its walkthrough (one core)" % level,
                     "%.2f%%" % before if before is not None else "—", "< %.1f%%" % (100 * PLAYING_TARGET),
                     "%.2f%% (%.2f s over %.0f s)" % (100 * share, cost["cpu"], cost["wall"]) if cost else "did not finish",
                     "—", share is not None and share < PLAYING_TARGET))
    return [row[:5] + (ok(row[5]),) for row in rows]


def timing_rows(results, ratios):
    resp, timing = results["resp"], results["timing"]
    spinner, walk, jump = timing["spinner"], timing["walk"], timing["jump"]
    half_ratio, whole_ratio, jump_ratio, spin_ratio = ratios[:4]
    rows = [
        ("Key to moved selection, median of %d keys" % resp["keys"], "%.2f ms" % resp["median"], "below 2 ms",
         ok(resp["median"] < 2.0)),
        ("Key to moved selection, 99th percentile", "%.2f ms (max %.2f ms)" % (resp["p99"], resp["max"]),
         "no pause of the program's own", ok(resp["p99"] < 0.5 * 3 * TICK_MS)),
        ("Walk, first picture to standing picture (10 units)", "%.1f ms, ratio %.4f" % (walk["half"], half_ratio),
         "within 2%", ok(abs(half_ratio - 1) <= 0.02)),
        ("Walk to the next walk (20 units + 1 shot step)", "%.1f ms, ratio %.4f" % (walk["whole"], whole_ratio),
         "within 2%", ok(abs(whole_ratio - 1) <= 0.02)),
        ("Jump, take-off to landing (%d units, %d jump pictures)" % (jump["units"], jump["pictures"]),
         "%.1f ms, ratio %.4f" % (jump["measured"], jump_ratio), "within 2%", ok(abs(jump_ratio - 1) <= 0.02)),
        ("Spinner frame, mean of %d (3 ticks = %.2f ms)" % (spinner["frames"], spinner["expected"]),
         "%.2f ms, ratio %.4f" % (spinner["mean"], spin_ratio), "within 2%", ok(abs(spin_ratio - 1) <= 0.02)),
    ]
    critters = critter_pace(results.get("maps"))
    if critters:
        rows.append(("Critter moves, at most once in 6 ticks: fewest ticks between two moves of one critter "
                     "(%d moves, every map)" % critters[0],
                     "%d, mean %.3f ticks (ratio %.4f to 6)" % (critters[2], critters[1], critters[1] / 6),
                     "at least 6, within 2%", ok(critters[2] >= 6 and abs(critters[1] / 6 - 1) <= 0.02)))
    return rows


def map_rows(maps):
    rows = []
    for line in maps.strip().splitlines():
        if line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) < 10:
            rows.append((cells[0], "%s, %s" % (cells[1], cells[2]), " ".join(cells[3:]), "", "", "", "", ""))
        else:
            rows.append((cells[0], "%s, %s" % (cells[1], cells[2]), cells[9], cells[3], cells[4], cells[6], cells[7],
                         cells[8]))
    return rows


def write_report(path, results, build, quick):
    idle1, idle16local, idle16line = results["idle1"], results["idle16local"], results["idle16line"]
    calls, resp, timing = results["calls"], results["resp"], results["timing"]
    spinner, walk, jump = timing["spinner"], timing["walk"], timing["jump"]
    ratios = [walk["half"] / (walk["half_units"] * UNIT_MS), walk["whole"] / (walk["whole_units"] * UNIT_MS),
              jump["measured"] / (jump["units"] * UNIT_MS), spinner["mean"] / spinner["expected"]]
    pace = critter_pace(results.get("maps"))
    if pace:
        ratios.append(pace[1] / 6)
    worst_timing = max(abs(r - 1) for r in ratios)

    lines = HEADER.format(
        date=datetime.datetime.now().strftime("%Y-%m-%d %H:%M %Z").strip(), machine=machine(),
        load="%.2f %.2f %.2f" % tuple(results["load"]),
        program=os.path.relpath(build, ROOT) + "/quabbler", revision=git_revision(),
        quick="\n- **Quick run** (--quick): shortened waits; not the figures to quote." if quick else "").split("\n")
    lines += table(("Figure", "Before", "Target", "Measured", "Floor", "Met"), target_rows(results, worst_timing))
    lines += AFTER_TARGETS.format(wake_seconds=results.get("wake_seconds", 10), cpu_seconds=idle1["seconds"],
                                  local_wakes=idle16local["wakes"], line_wakes=idle16line["wakes"]).split("\n")
    lines += table(("Figure", "Measured", "Goal", "Met"), timing_rows(results, ratios))
    alive = "yes" if idle1["alive"] and idle16local["alive"] and idle16line["alive"] else "no"
    lines += AFTER_TIMINGS.format(alive=alive, fastest=resp["min"], frames=spinner["frames"],
                                  spinner_median=spinner["median"]).split("\n")
    for name in ("line", "local"):
        lines += WHOLE_CALL.format(name=name, **calls[name]).split("\n")
    lines.append("")
    maps = results.get("maps")
    if maps:
        lines += MAP_OUTPUT.split("\n")
        lines += table(("Store position", "Group, index", "Title", "Critters", "Full draw (bytes)", "Bytes per step",
                        "Most in one step", "Bytes per second of play"), map_rows(maps))
        lines.append("")
    serial = results.get("serial")
    if serial:
        lines += SERIAL.format(output=serial.rstrip()).split("\n")[:-1]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def playing_nodes(levels):
    """Each level's walkthrough replayed at once in programs of their own,
    every key at its moment: {level: {"cpu", "wall", "share"} or None}."""
    replay = os.path.join(ROOT, "tests", "e2e", "walk_replay.py")
    children = {level: subprocess.Popen([sys.executable, replay, str(level), "1", "0", "--cost"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                for level in levels}
    costs = {}
    for level, child in children.items():
        output, _ = child.communicate()
        costs[level] = None
        for line in output.splitlines():
            if line.startswith("cost "):
                cpu, wall = (float(v) for v in line.split()[1:3])
                costs[level] = {"cpu": cpu, "wall": wall, "share": cpu / wall}
    return costs


def git_revision():
    try:
        return subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True).stdout.strip() or "unknown"
    except OSError:
        return "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ["QUABBLER_BIN"] = os.path.join(build, "quabbler")
    os.environ.setdefault("QUABBLER_DATA", os.path.join(ROOT, "data"))
    os.environ.setdefault("QUABBLER_SOURCE", ROOT)
    import harness  # after the environment names the program

    seconds = 5.0 if args.quick else 30.0
    wake_seconds = 3.0 if args.quick else 10.0
    cpu_seconds_window = 5.0 if args.quick else 20.0
    keys = 30 if args.quick else 100
    Bench.floor_path = os.path.join(build, "bench", "bench_floor")
    load_at_start = os.getloadavg()
    results = {}
    steps = [
        ("wakes", "wake-ups", lambda b: b.wakeups(wake_seconds)),
        ("idle1", "idle cost, 1 node", lambda b: b.idle_nodes(1, cpu_seconds_window, True)),
        ("idle16local", "idle cost, 16 local nodes", lambda b: b.idle_nodes(16, cpu_seconds_window, False)),
        ("idle16line", "idle cost, 16 nodes on lines", lambda b: b.idle_nodes(16, cpu_seconds_window, True)),
        ("first", "key to first response byte", lambda b: b.latency(keys)),
        ("behind", "local screen behind the caller's", lambda b: b.local_behind(keys)),
        ("resp", "responsiveness", lambda b: b.responsiveness(50 if args.quick else 200)),
        ("timing", "timing accuracy", lambda b: b.timing()),
        ("calls", "memory of whole calls", lambda b: b.whole_calls()),
    ]
    for key, title, run in steps:
        print("bench: %s..." % title, flush=True)
        bench = Bench(harness, args.quick)
        try:
            results[key] = run(bench)
        finally:
            bench.close()
        print("bench:   %r" % (results[key],), flush=True)
    print("bench: playing nodes, every level's walkthrough...", flush=True)
    results["playing"] = playing_nodes(range(1, 7))
    print("bench:   %r" % (results["playing"],), flush=True)
    print("bench: map output...", flush=True)
    results["maps"] = run_tool(os.path.join(build, "bench", "bench_map_output"))
    print("bench: serial send path...", flush=True)
    results["serial"] = run_tool(os.path.join(build, "bench", "bench_serial_send"), "200000")
    print("bench: league toss and send...", flush=True)
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "run_league_bench.py"), "--build", build,
                    "--output", os.path.join(os.path.dirname(os.path.abspath(args.output)), "league-benchmarks.md")])
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    results["load"] = load_at_start
    results["wake_seconds"] = wake_seconds
    write_report(args.output, results, build, args.quick)
    print("bench: written to %s" % args.output)


if __name__ == "__main__":
    main()
