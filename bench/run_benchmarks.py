"""Measures the real program the way a board runs it, writes the figures,
each beside its target, to docs/benchmarks.md (bench/report.py judges them),
and exits non-zero, naming each one, when a target is not met.

    python3 bench/run_benchmarks.py [--build DIR] [--output FILE] [--quick]

The program runs under the end-to-end harness (tests/e2e/harness.py): a
pseudo-terminal as the local console and a pseudo-terminal pair as the
caller's COM1. Beside it, in the same run, runs the floor program
(bench_floor: a pseudo-terminal line and one blocking poll that answers each
key with a few bytes, and for the CPU figures a duty of frames written at a
fixed pace). Every CPU and latency figure is measured in rounds, the door and
the floor over the same windows or with their keys in turn, and judged by
its ratio or difference to the floor's. Figures:

- wake-ups (voluntary context switches, from /proc) a second at the main
  menu, in "Press Any Key..." and standing still in level 1;
- idle CPU at the main menu, one node and sixteen (local and on a line),
  beside as many floors keeping a spinner's pace;
- key to first response byte, the local screen's last byte after the
  caller's, and a caller's key at the main menu until the moved selection
  reaches the caller's terminal (200 keys at random moments of the
  spinner's frames);
- timing accuracy: a walk, a jump and the spinner's frames, from the
  moments their pictures reach the caller, against the program's own rules
  (50 ms per animation unit; a spinner frame is 3 ticks of 1/18.2 s);
- peak memory (maximum resident set) of a whole call that plays level 1
  through its walkthrough, local and on a line, beside the floor's;
- a playing node: the CPU and peak memory of the door replaying each
  level's walkthrough in real time at the local console
  (tests/e2e/walk_replay.py, every level three times at once), beside a
  floor keeping a game step's pace;
- output: bytes of each map's full draw and per game step with the critters
  moving (bench_map_output, on the fake platform), and the serial send path
  (bench_serial_send), which must bring every byte to a reading caller.

--quick shortens the waits and the rounds, for trying the script; the
document then says so.
"""

import argparse
import datetime
import os
import platform
import random
import select
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))

import report  # noqa: E402
from report import TICK_MS  # noqa: E402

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

    def door(self, name, line=True, floor=False, floor_env=None):
        cwd = getattr(self, "cwd", None) or self.harness.door_dir()
        self.cwd = cwd
        first, last = name.split(" ", 1)
        wrapper = [self.floor_path] if floor else None
        door = self.harness.Door(["/PORT:%d" % (1 if line else 0), "/F:" + first, "/L:" + last, "/MIN:30"],
                                 cwd, caller=line, wrapper=wrapper, env=floor_env)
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
    def idle_nodes(self, nodes, seconds, line, rounds):
        """`nodes` doors at the main menu and as many floors keeping a
        spinner's pace, counted over the same windows, `rounds` of them."""
        doors = [self.door("Idle Caller%d" % i, line=line) for i in range(nodes)]
        floors = [self.door("Floor Caller%d" % i, line=line, floor=True, floor_env=FLOOR_SPINNER)
                  for i in range(nodes)]
        for door in doors:
            door.wait_for("Press Any Key...", side=self.side(door), timeout=60)
        for door in doors:
            door.key(b" ", side=self.side(door), settle=0.0)
        for door in doors:
            door.wait_for("Main Menu", side=self.side(door), timeout=60)
        self.pump_all(doors + floors, 1.0)
        everyone = doors + floors
        shares, floor_shares, ratios, wakes = [], [], [], []
        for _ in range(rounds):
            before = [cpu_seconds(d.pid) for d in everyone]
            switches = [voluntary_switches(d.pid) for d in everyone]
            start = time.monotonic()
            self.pump_all(everyone, seconds)
            elapsed = time.monotonic() - start
            used = [cpu_seconds(d.pid) - b for d, b in zip(everyone, before)]
            switched = [voluntary_switches(d.pid) - b for d, b in zip(everyone, switches)]
            shares.append(sum(used[:nodes]) / elapsed)
            floor_shares.append(sum(used[nodes:]) / elapsed)
            ratios.append(shares[-1] / max(floor_shares[-1], 1e-9))
            wakes.append(sum(switched[:nodes]) / elapsed / nodes)
        alive = all(d.poll_exit() is None for d in doors)
        self.close()
        return {"nodes": nodes, "seconds": seconds, "line": line, "alive": alive, "shares": shares,
                "floor_shares": floor_shares, "ratios": ratios, "wakes": statistics.median(wakes)}

    # --- latencies, the keys to the door and to the floor in turn ----------------
    @staticmethod
    def drain_now(door):
        """Reads what is there, so that a key's answer is not a frame's."""
        fds = [fd for fd in (door.caller_fd, door.console_fd) if fd is not None]
        while select.select(fds, [], [], 0)[0]:
            door.pump(0.0)

    def first_byte_once(self, door, fd, key):
        self.drain_now(door)
        sent = time.perf_counter()
        os.write(fd, key)
        ready, _, _ = select.select([fd], [], [], 5.0)
        arrived = time.perf_counter()
        if not ready:
            raise RuntimeError("no answer to a key")
        door.pump(0.0)
        return (arrived - sent) * 1000.0

    def latency(self, keys, rounds):
        """Key to first response byte, line and local: per round, the
        median of the door's keys and of the floor's, given in turn."""
        result = {}
        rnd = random.Random(2)
        for name, line, side in (("line", True, "remote"), ("local", False, "local")):
            door = self.door("First Byte", line=line)
            floor = self.door("Floor Byte", line=line, floor=True)
            self.to_main_menu(door)
            self.pump_all([door, floor], 0.5)
            door_fd = door.caller_fd if line else door.console_fd
            floor_fd = floor.caller_fd if line else floor.console_fd
            result[name], result[name + "_floor"] = [], []
            for _ in range(rounds):
                mine, floors = [], []
                for i in range(keys):
                    key = b"2" if i % 2 == 0 else b"8"
                    mine.append(self.first_byte_once(door, door_fd, key))
                    floors.append(self.first_byte_once(floor, floor_fd, key))
                    self.pump_all([door, floor], rnd.uniform(0.03, 0.12))
                result[name].append(statistics.median(mine))
                result[name + "_floor"].append(statistics.median(floors))
            self.close()
        return result

    @staticmethod
    def behind_once(door, key):
        """The arrival of the local screen's last byte of a key's answer less
        that of the caller's, or None."""
        last = {}
        os.write(door.caller_fd, key)
        until = time.perf_counter() + 0.03
        while time.perf_counter() < until:
            ready, _, _ = select.select([door.caller_fd, door.console_fd], [], [], 0.002)
            for fd in ready:
                data = os.read(fd, 65536)
                if data:
                    last[fd] = time.perf_counter()
                    (door.remote if fd == door.caller_fd else door.local).feed(data)
        if door.caller_fd in last and door.console_fd in last:
            return (last[door.console_fd] - last[door.caller_fd]) * 1000.0
        return None

    def local_behind(self, keys, rounds):
        """For each key from the caller at the main menu, the local screen's
        last byte after the caller's, the door's and the floor's (which
        answers on both) in turn; per round the medians."""
        door = self.door("Both Screens")
        floor = self.door("Floor Screens", floor=True, floor_env={"BENCH_FLOOR_BOTH": "1"})
        self.to_main_menu(door)
        result = {"door": [], "floor": [], "keys": 0, "most": 0.0}
        for _ in range(rounds):
            lags = {"door": [], "floor": []}
            for i in range(keys):
                key = b"2" if i % 2 == 0 else b"8"
                for name, program in (("door", door), ("floor", floor)):
                    self.pump_all([door, floor], 0.02)
                    lag = self.behind_once(program, key)
                    if lag is not None:
                        lags[name].append(lag)
            result["door"].append(statistics.median(lags["door"]))
            result["floor"].append(statistics.median(lags["floor"]))
            result["keys"] += len(lags["door"])
            result["most"] = max([result["most"]] + lags["door"])
        self.close()
        return result

    def close(self):
        for door in self.doors:
            door.close()
        self.doors = []

    @staticmethod
    def pump_all(doors, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for door in doors:
                door.pump(0.0)
            time.sleep(0.02)

    # --- responsiveness -----------------------------------------------------
    @staticmethod
    def until_seen(rec, target, start_offset, sent):
        while time.perf_counter() - sent < 5.0:
            rec.pump(0.0005)
            at = rec.data.find(target, start_offset)
            if at >= 0:
                return rec.time_at(at + len(target) - 1)
        raise RuntimeError("the selection did not move")

    def responsiveness(self, keys, rounds):
        """A caller's key at the main menu until the moved selection has
        arrived, and the floor's cursor move for the same key, in turn."""
        door = self.door("Quick Fingers")
        floor = self.door("Floor Fingers", floor=True)
        self.to_main_menu(door)
        recs = {"door": Recorder(door), "floor": Recorder(floor)}
        for rec in recs.values():
            rec.pump(0.3)
        rnd = random.Random(1)
        result = {"keys": 0, "median": [], "p99": [], "floor_median": [], "floor_p99": [], "min": None, "max": 0.0}
        item = 1
        for _ in range(rounds):
            latencies = {"door": [], "floor": []}
            for _ in range(keys):
                key, item = (b"2", 2) if item == 1 else (b"8", 1)
                target = b"\x1b[%d;24H" % (9 + item)
                for name, program in (("door", door), ("floor", floor)):
                    rec = recs[name]
                    start_offset = len(rec.data)
                    sent = time.perf_counter()
                    os.write(program.caller_fd, key)
                    latencies[name].append((self.until_seen(rec, target, start_offset, sent) - sent) * 1000.0)
                for rec in recs.values():  # the next key at another moment of a frame
                    rec.pump(rnd.uniform(0.015, 0.1))
            result["keys"] += keys
            result["median"].append(statistics.median(latencies["door"]))
            result["p99"].append(percentile(latencies["door"], 99))
            result["floor_median"].append(statistics.median(latencies["floor"]))
            result["floor_p99"].append(percentile(latencies["floor"], 99))
            fastest = min(latencies["door"])
            result["min"] = fastest if result["min"] is None else min(result["min"], fastest)
            result["max"] = max([result["max"]] + latencies["door"])
        door.key(b"q", side="remote", settle=0.0)
        door.wait_exit(timeout=60)
        self.close()
        return result

    # --- timing accuracy ----------------------------------------------------
    def timing(self):
        door = self.door("Stop Watch")
        self.to_main_menu(door)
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


def serial_send(build):
    """bench_serial_send's report, and whether every byte arrived."""
    path = os.path.join(build, "bench", "bench_serial_send")
    if not os.path.exists(path):
        return {"ok": False, "output": "bench_serial_send is not built"}
    done = subprocess.run([path, "200000"], capture_output=True, text=True, timeout=600)
    return {"ok": done.returncode == 0 and "all bytes arrived in order" in done.stdout, "output": done.stdout}


def league_verdict(returncode, path):
    """The league's own run (its document and its targets are its own):
    whether it ran and met every target its document lists."""
    try:
        with open(path) as f:
            missed = [line.split("|")[1].strip() for line in f if "**missed**" in line]
    except OSError:
        return {"ok": False, "missed": ["its document was not written"]}
    return {"ok": returncode == 0 and not missed, "missed": missed}


# The floor's duties: a waiting door's spinner (a frame every 3 ticks), and
# a playing door's game steps (a frame every 50 ms, one animation unit).
FLOOR_SPINNER = {"BENCH_FLOOR_FRAME_MS": "165"}
FLOOR_PLAYING = {"BENCH_FLOOR_FRAME_MS": "50"}


def playing_nodes(harness, levels, seeds):
    """Each level's walkthrough replayed `seeds` times, all at once in
    programs of their own, every key at its moment, beside a floor keeping a
    game step's pace: {level: [{"cpu", "wall", "share", "floor_share",
    "peak_kb"} or None for each seed]}."""
    replay = os.path.join(ROOT, "tests", "e2e", "walk_replay.py")
    bench = Bench(harness, False)
    floor = bench.door("Floor Player", line=False, floor=True, floor_env=FLOOR_PLAYING)
    Bench.pump_all([floor], 0.5)
    started, floor_before = time.monotonic(), cpu_seconds(floor.pid)
    children = {(level, seed): subprocess.Popen([sys.executable, replay, str(level), str(seed), "0", "--cost"],
                                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                for level in levels for seed in range(1, seeds + 1)}
    ended = {}
    while len(ended) < len(children):
        floor.pump(0.2)
        for key, child in children.items():
            if key not in ended and child.poll() is not None:
                ended[key] = (time.monotonic(), cpu_seconds(floor.pid))
    bench.close()
    costs = {level: [] for level in levels}
    for (level, seed), child in children.items():
        output = child.communicate()[0]
        at, floor_cpu = ended[(level, seed)]
        floor_share = (floor_cpu - floor_before) / (at - started)
        cost = None
        for line in output.splitlines():
            if line.startswith("cost "):
                cpu, wall, peak = line.split()[1:4]
                cost = {"cpu": float(cpu), "wall": float(wall), "share": float(cpu) / float(wall),
                        "floor_share": floor_share, "peak_kb": int(peak)}
        if cost is None:
            print("bench:   level %d, seed %d: %s" % (level, seed, output.strip()), flush=True)
        costs[level].append(cost)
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

    wake_seconds = 3.0 if args.quick else 10.0
    round_seconds = 3.0 if args.quick else 10.0
    rounds = 2 if args.quick else 3
    keys = 20 if args.quick else 40
    seeds = 1 if args.quick else 3
    Bench.floor_path = os.path.join(build, "bench", "bench_floor")
    load_at_start = os.getloadavg()
    results = {}
    steps = [
        ("wakes", "wake-ups", lambda b: b.wakeups(wake_seconds)),
        ("idle1", "idle cost, 1 node", lambda b: b.idle_nodes(1, round_seconds, True, rounds)),
        ("idle16local", "idle cost, 16 local nodes", lambda b: b.idle_nodes(16, round_seconds, False, rounds)),
        ("idle16line", "idle cost, 16 nodes on lines", lambda b: b.idle_nodes(16, round_seconds, True, rounds)),
        ("first", "key to first response byte", lambda b: b.latency(keys, rounds)),
        ("behind", "local screen behind the caller's", lambda b: b.local_behind(keys, rounds)),
        ("resp", "responsiveness", lambda b: b.responsiveness(25 if args.quick else 70, rounds)),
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
    print("bench: playing nodes, every level's walkthrough %d times..." % seeds, flush=True)
    results["playing"] = playing_nodes(harness, range(1, 7), seeds)
    print("bench:   %r" % (results["playing"],), flush=True)
    print("bench: map output...", flush=True)
    results["maps"] = run_tool(os.path.join(build, "bench", "bench_map_output"))
    print("bench: serial send path...", flush=True)
    results["serial"] = serial_send(build)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    print("bench: league toss and send...", flush=True)
    league_doc = os.path.join(os.path.dirname(os.path.abspath(args.output)), "league-benchmarks.md")
    league = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "run_league_bench.py"), "--build", build,
                             "--output", league_doc])
    results["league"] = league_verdict(league.returncode, league_doc)
    results["wake_seconds"] = wake_seconds
    results["seeds"] = seeds
    header = {"date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M %Z").strip(), "machine": machine(),
              "load": "%.2f %.2f %.2f" % tuple(load_at_start),
              "program": os.path.relpath(build, ROOT) + "/quabbler", "revision": git_revision(),
              "quick": "\n- **Quick run** (--quick): shortened waits; not the figures to quote." if args.quick else ""}
    text, rows = report.document(results, header)
    with open(args.output, "w") as f:
        f.write(text)
    print("bench: written to %s" % args.output)
    sys.exit(report.verdict(rows, sys.stdout))


if __name__ == "__main__":
    main()
