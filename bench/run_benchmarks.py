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


def write_report(path, results, build, quick):
    wakes, idle1 = results["wakes"], results["idle1"]
    idle16local, idle16line = results["idle16local"], results["idle16line"]
    first, behind, calls = results["first"], results["behind"], results["calls"]
    resp, timing = results["resp"], results["timing"]
    spinner, walk, jump = timing["spinner"], timing["walk"], timing["jump"]
    half_ratio = walk["half"] / (walk["half_units"] * UNIT_MS)
    whole_ratio = walk["whole"] / (walk["whole_units"] * UNIT_MS)
    jump_ratio = jump["measured"] / (jump["units"] * UNIT_MS)
    spin_ratio = spinner["mean"] / spinner["expected"]
    ratios = [half_ratio, whole_ratio, jump_ratio, spin_ratio]
    pace = critter_pace(results.get("maps"))
    if pace:
        ratios.append(pace[1] / 6)
    worst_timing = max(abs(r - 1) for r in ratios)
    local_mb, line_mb = calls["local"]["maxrss_kb"] / 1024.0, calls["line"]["maxrss_kb"] / 1024.0
    lines = []
    add = lines.append
    add("# Benchmarks")
    add("")
    add("Figures of the real program, measured by `make bench` (bench/run_benchmarks.py),")
    add("side by side in one run with a floor program of the project's own (bench/floor.c: the")
    add("caller's pseudo-terminal line and one blocking poll that answers each key with a few bytes).")
    add("")
    add("- Date: %s" % datetime.datetime.now().strftime("%Y-%m-%d %H:%M %Z").strip())
    add("- Machine: %s" % machine())
    add("- Load average at the start of the run: %.2f %.2f %.2f" % tuple(results["load"]))
    add("- Program: %s (git %s)" % (os.path.relpath(build, ROOT) + "/quabbler", git_revision()))
    if quick:
        add("- **Quick run** (--quick): shortened waits; not the figures to quote.")
    add("")
    add("The machine is shared with other work, so CPU and latency figures carry its noise;")
    add("the timing ratios are what the caller's terminal saw, output path included.")
    add("")
    add("## Targets")
    add("")
    add("\"Before\" is the door as it was before its waits slept until the next thing due.")
    add("")
    add("| Figure | Before | Target | Measured | Floor | Met |")
    add("|---|---|---|---|---|---|")
    add("| Wake-ups a second at the main menu (voluntary context switches) | 22.6 | ≤ 8 | %.1f | %.1f | %s |" % (
        wakes["menu"], wakes["floor"], ok(wakes["menu"] <= 8)))
    add("| Wake-ups a second in \"Press Any Key...\" | — | ≤ 2 | %.1f | %.1f | %s |" % (
        wakes["press_any_key"], wakes["floor"], ok(wakes["press_any_key"] <= 2)))
    add("| Wake-ups a second standing still in level 1 | ~90 | ≤ 3 | %.1f | %.1f | %s |" % (
        wakes["level1"], wakes["floor"], ok(wakes["level1"] <= 3)))
    add("| Idle CPU at the main menu, one node, %.0f s | 0.18%% | ≤ 0.07%% | %.3f%% | %.3f%% | %s |" % (
        idle1["seconds"], 100 * idle1["share"], 100 * idle1["floor_share"], ok(idle1["share"] <= 0.0007)))
    add("| Sixteen idle nodes at the main menu, together, local | 2.5%% | < 1%% | %.2f%% | %.2f%% | %s |" % (
        100 * idle16local["share"], 100 * idle16local["floor_share"], ok(idle16local["share"] < 0.01)))
    add("| Sixteen idle nodes at the main menu, together, line and console | 3.7%% | < 1%% | %.2f%% | %.2f%% | %s |" % (
        100 * idle16line["share"], 100 * idle16line["floor_share"], ok(idle16line["share"] < 0.01)))
    add("| Key to first response byte, median, line | 0.18 ms | within 0.1 ms of the floor | %.3f ms (floor + %.3f ms, ratio %.2f) | %.3f ms | %s |" % (
        first["line"], first["line"] - first["line_floor"], first["line"] / first["line_floor"],
        first["line_floor"], ok(first["line"] - first["line_floor"] <= 0.1)))
    add("| Key to first response byte, median, local | 0.23 ms | within 0.1 ms of the floor | %.3f ms (floor + %.3f ms, ratio %.2f) | %.3f ms | %s |" % (
        first["local"], first["local"] - first["local_floor"], first["local"] / first["local_floor"],
        first["local_floor"], ok(first["local"] - first["local_floor"] <= 0.1)))
    add("| Local screen's last byte after the caller's, median of %d keys | 15.5 ms | ≤ 1 ms | %.3f ms (most %.3f ms) | — | %s |" % (
        behind["keys"], behind["median"], behind["max"], ok(behind["median"] <= 1.0)))
    add("| Resident memory of a whole call, local | 4.4 MB | < 4 MB | %.2f MB (floor ratio %.1f) | %.2f MB | %s |" % (
        local_mb, calls["local"]["maxrss_kb"] / max(calls["floor_kb"], 1), calls["floor_kb"] / 1024.0, ok(local_mb < 4)))
    add("| Resident memory of a whole call, line | 3.6 MB | < 4 MB | %.2f MB (floor ratio %.1f) | %.2f MB | %s |" % (
        line_mb, calls["line"]["maxrss_kb"] / max(calls["floor_kb"], 1), calls["floor_kb"] / 1024.0, ok(line_mb < 4)))
    add("| Every timing of the Parts (rows below) | within 2%% | within 2%% | worst %.2f%% | — | %s |" % (
        100 * worst_timing, ok(worst_timing <= 0.02)))
    add("")
    add("Wake-ups are counted over %.0f s, CPU over %.0f s, both from /proc. Each node's wake-ups" % (
        results.get("wake_seconds", 10), idle1["seconds"]))
    add("at the main menu while sixteen wait together: %.1f a second local, %.1f on lines." % (
        idle16local["wakes"], idle16line["wakes"]))
    add("")
    add("## Timings and responsiveness")
    add("")
    add("| Figure | Measured | Goal | Met |")
    add("|---|---|---|---|")
    add("| Key to moved selection, median of %d keys | %.2f ms | below 2 ms | %s |" % (
        resp["keys"], resp["median"], ok(resp["median"] < 2.0)))
    add("| Key to moved selection, 99th percentile | %.2f ms (max %.2f ms) | no pause of the program's own | %s |" % (
        resp["p99"], resp["max"], ok(resp["p99"] < 0.5 * 3 * TICK_MS)))
    add("| Walk, first picture to standing picture (10 units) | %.1f ms, ratio %.4f | within 2%% | %s |" % (
        walk["half"], half_ratio, ok(abs(half_ratio - 1) <= 0.02)))
    add("| Walk to the next walk (20 units + 1 shot step) | %.1f ms, ratio %.4f | within 2%% | %s |" % (
        walk["whole"], whole_ratio, ok(abs(whole_ratio - 1) <= 0.02)))
    add("| Jump, take-off to landing (%d units, %d jump pictures) | %.1f ms, ratio %.4f | within 2%% | %s |" % (
        jump["units"], jump["pictures"], jump["measured"], jump_ratio, ok(abs(jump_ratio - 1) <= 0.02)))
    add("| Spinner frame, mean of %d (3 ticks = %.2f ms) | %.2f ms, ratio %.4f | within 2%% | %s |" % (
        spinner["frames"], spinner["expected"], spinner["mean"], spin_ratio, ok(abs(spin_ratio - 1) <= 0.02)))
    critters = critter_pace(results.get("maps"))
    if critters:
        add("| Critter moves, at most once in 6 ticks: fewest ticks between two moves of one critter (%d moves, every map) | %d, mean %.3f ticks (ratio %.4f to 6) | at least 6, within 2%% | %s |" % (
            critters[0], critters[2], critters[1], critters[1] / 6, ok(critters[2] >= 6 and abs(critters[1] / 6 - 1) <= 0.02)))
    add("")
    add("The 99th percentile's bound is half a spinner frame: a key that waited for the")
    add("frame's end, or for any pause of the program's own, would show a figure of 80 ms or more.")
    add("")
    add("## Details")
    add("")
    add("- Idle: CPU time (user + system) of the program's processes from /proc while every")
    add("  node waits at the main menu with its spinner turning, the caller's line and the")
    add("  local console read all the time, from the scheduler's count in /proc/<pid>/schedstat")
    add("  (nanoseconds). Every node still running afterwards: %s. The waiting loops sleep until the next" % (
        "yes" if idle1["alive"] and idle16local["alive"] and idle16line["alive"] else "no"))
    add("  thing is due (the spinner's next frame, the clock's next second, a critter's move,")
    add("  the inactivity warning); a key, a hang-up or a signal wakes them at once.")
    add("- Key to first response byte: \"2\" and \"8\" in turn at the main menu, from the")
    add("  caller's line (line) or at the local console of a local game (local), until the")
    add("  first byte of the answer arrives; the floor answers the same keys on the same kind")
    add("  of pseudo-terminal.")
    add("- Local screen behind the caller's: the same keys from the caller; for each, the")
    add("  arrival of the last byte on the local console less that of the last byte on the")
    add("  caller's line (negative: the local screen was first).")
    add("- Responsiveness: \"2\" and \"8\" in turn from the caller's side; the figure ends when")
    add("  the cursor move to the newly selected item (ESC [ row ; 24 H) has arrived. Keys")
    add("  30 to 200 ms apart, at random moments of the spinner's frames. Fastest %.2f ms." % resp["min"])
    add("- Walk and jump: level 1 from its start; the moments are those at which the pictures")
    add("  (walking, standing, jumping) arrived at the caller. A walk is two animation pauses")
    add("  of 10 units; a second walk asked for during the first starts after the game step's")
    add("  shot step (1 unit). A jump: 5 units at take-off, then each phase drawn and the")
    add("  landing take 5 units and the game step's shot step, 6 in all.")
    add("- Spinner: %d frame intervals at the main menu; median %.2f ms." % (spinner["frames"], spinner["median"]))
    for name in ("line", "local"):
        call = calls[name]
        add("- Whole call (%s): log-on, level 1 played through its walkthrough to the completion" % name)
        add("  box, top ten, options changed and accepted, quit; exit code %d, CPU %.2f s, maximum" % (
            call["exit"], call["cpu"]))
        add("  resident set %d KB (VmHWM of the process, sampled all through the call)." % call["maxrss_kb"])
    add("")
    add("## Output on the caller's line")
    add("")
    maps = results.get("maps")
    if maps:
        add("Each stored map drawn whole by the play screen, then 400 game steps without a key")
        add("(the figure kept alive, the critters moving), on the fake platform's virtual clock.")
        add("At 2400 bit/s a line carries 240 bytes a second; at 38400 bit/s, 3840.")
        add("")
        add("| Store position | Group, index | Title | Critters | Full draw (bytes) | Bytes per step | Most in one step | Bytes per second of play |")
        add("|---|---|---|---|---|---|---|---|")
        for line in maps.strip().splitlines():
            if line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) < 10:
                add("| %s | %s, %s | %s | | | | | |" % (cells[0], cells[1], cells[2], " ".join(cells[3:])))
                continue
            add("| %s | %s, %s | %s | %s | %s | %s | %s | %s |" % (
                cells[0], cells[1], cells[2], cells[9], cells[3], cells[4], cells[6], cells[7], cells[8]))
        add("")
    serial = results.get("serial")
    if serial:
        add("## Serial send path")
        add("")
        add("bench_serial_send over a pseudo-terminal pair (the program's send queue and device):")
        add("")
        add("```")
        lines.extend(serial.rstrip().splitlines())
        add("```")
        add("")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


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
