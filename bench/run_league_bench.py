#!/usr/bin/env python3
"""The league's benchmark: `toss` with the merge of N boards' snapshots on a
coordinator of N members, and `send` of the league table by that
coordinator to its N members, for N = 100, 300, 1,000 and 4,000 (the most a
table may name), on a tmpfs (/dev/shm: the CPU's cost, with no disk to hide
it) and on the disk of the build directory (bench_league, real files, the
best of three runs each). Writes docs/league-benchmarks.md with the time
and the bytes written per packet beside their targets, and whether each
grows linearly with the number of packets; exits 1, naming them, when a
target is missed.

    run_league_bench.py [--build DIR] [--output FILE]
    run_league_bench.py --self-test   (the judging alone, on made-up rows)
"""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TMPFS = "/dev/shm"

# Targets per packet at the largest league, set from measurement on the
# development machine (tmpfs: toss 26-29 us, send 33-38 us; disk: toss
# 37-55 us, send 0.60-0.75 ms) at about twice the figures, so that a shared
# machine's noise passes and a real regression does not.
TARGETS_US = {("tmpfs", "toss"): 60.0, ("tmpfs", "send"): 80.0,
              ("disk", "toss"): 100.0, ("disk", "send"): 2000.0}
# Linear growth: the cost per packet at the largest league within this
# factor of the cost at the smallest. Bytes are counted exactly, so their
# factor is tight: a packet that carried one line per board would write
# forty times as much per packet at 4,000 boards as at 100.
TIME_SPREAD = 1.5
BYTES_SPREAD = 1.2


def filesystem_type(path):
    """The type of the file system `path` is on, from /proc/mounts."""
    path = os.path.realpath(path)
    best, kind = "", None
    with open("/proc/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1].replace("\\040", " ")
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) > len(best):
                best, kind = point, fields[2]
    return kind


def measure(build, directory):
    out = subprocess.run([os.path.join(build, "bench", "bench_league"), "--dir", directory], capture_output=True,
                         text=True, timeout=1800, check=True).stdout
    rows = []
    for line in out.splitlines()[1:]:
        n, toss_ms, toss_us, toss_bytes, send_ms, send_us, send_bytes = line.split()
        rows.append({"n": int(n), "toss_ms": float(toss_ms), "toss_us": float(toss_us), "toss_bytes": int(toss_bytes),
                     "send_ms": float(send_ms), "send_us": float(send_us), "send_bytes": int(send_bytes)})
    return rows


def judge(runs):
    """Rows of (what, target, measured, met) for {place: rows}."""
    verdicts = []
    for place, rows in runs.items():
        first, last = rows[0], rows[-1]
        for what in ("toss", "send"):
            target = TARGETS_US[(place, what)]
            verdicts.append(("%s, per packet at %d boards (%s)" % (what, last["n"], place), "≤ %.0f µs" % target,
                             "%.1f µs" % last[what + "_us"], last[what + "_us"] <= target))
        for what in ("toss", "send"):
            spread = last[what + "_us"] / first[what + "_us"]
            verdicts.append(("%s time grows linearly: per packet at %d / at %d (%s)" % (what, last["n"], first["n"],
                                                                                          place),
                             "≤ %.1f" % TIME_SPREAD, "%.2f" % spread, spread <= TIME_SPREAD))
    if not runs:
        return verdicts
    # The bytes are the same on every file system: judged once.
    rows = next(iter(runs.values()))
    first, last = rows[0], rows[-1]
    for what in ("toss", "send"):
        spread = (last[what + "_bytes"] / last["n"]) / (first[what + "_bytes"] / first["n"])
        verdicts.append(("%s bytes written grow linearly: per packet at %d / at %d" % (what, last["n"], first["n"]),
                         "≤ %.1f" % BYTES_SPREAD, "%.2f" % spread, spread <= BYTES_SPREAD))
    return verdicts


def report(runs, verdicts, skipped):
    ok = lambda flag: "met" if flag else "**missed**"
    lines = ["# League benchmarks", "",
             "Measured by bench/run_league_bench.py (bench/league.cpp, called by `make bench`): a",
             "coordinator of N members tosses and merges one snapshot packet from each (ten callers",
             "each), then sends the league table to all N (one packet each, through fileboxes).",
             "Real files in a scratch directory, on a tmpfs (%s: the CPU's cost, which no disk" % TMPFS,
             "hides) and on the disk of the build directory; every packet and the league's state",
             "are flushed before they are renamed into place. The best of three runs. Bytes",
             "written are what the process handed to write(2) and its kin (/proc/self/io `wchar`):",
             "the packets, the league's state, the log and the bulletins.", "",
             "- Date: %s" % datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
             "- Load average at the end: %.2f %.2f %.2f" % os.getloadavg()]
    lines += ["- Not measured: %s" % why for why in skipped]
    for place, rows in runs.items():
        lines += ["", "## %s" % ("On a tmpfs (%s)" % TMPFS if place == "tmpfs" else "On disk"), "",
                  "| boards | toss, whole | toss, per packet | toss, bytes per packet "
                  "| send, whole | send, per packet | send, bytes written | send, bytes per packet |",
                  "|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for r in rows:
            lines.append("| %d | %.1f ms | %.1f µs | %.0f | %.1f ms | %.1f µs | %.2f MB | %.0f |"
                         % (r["n"], r["toss_ms"], r["toss_us"], r["toss_bytes"] / r["n"], r["send_ms"], r["send_us"],
                            r["send_bytes"] / 1e6, r["send_bytes"] / r["n"]))
    lines += ["", "## Targets", "", "| what | target | measured | |", "|---|---:|---:|---|"]
    for what, target, measured, met in verdicts:
        lines.append("| %s | %s | %s | %s |" % (what, target, measured, ok(met)))
    lines += ["",
              "A toss reads, checks and merges each packet once (its sender, board, acknowledgement",
              "and link found through a hash index) and writes the state twice, so its cost per",
              "packet stays flat. A send writes one packet per member, and each table names only",
              "what that member shows: the coordinator, the boards of the ten and the member's own",
              "board, with the ten and its acknowledgement (about 1 KB with its share of the",
              "state, at any size of league). The part every member's table shares is encoded",
              "once. On disk the flush of each packet is most of a send's cost at every size.", "",
              "Before the tables were cut to what a member shows, each carried one line per board",
              "and was encoded and signed whole for every member: measured on the same tmpfs on",
              "2027-01-05, a send wrote 0.45 MB at 100 boards, 3.6 MB at 300, 37.8 MB at 1,000 and",
              "619 MB at 4,000 (45, 72, 167 and 564 µs per packet), and a toss took 27, 27, 31 and",
              "41 µs per packet (its lookups walked the state's lists).", ""]
    return "\n".join(lines)


def self_test():
    """The judging alone: linear rows pass; a send whose packets carry the
    whole table (the bytes of a league of 100 to 1,000 boards whose tables
    named every board) fails on its bytes even where its time looks flat."""
    def rows(send_bytes):
        return [{"n": n, "toss_ms": n * 0.03, "toss_us": 30.0, "toss_bytes": n * 700, "send_ms": n * 0.7,
                 "send_us": 700.0, "send_bytes": b} for n, b in zip((100, 300, 1000), send_bytes)]
    linear = judge({"disk": rows([106000, 318000, 1060000])})
    quadratic = judge({"disk": rows([370000, 3300000, 36000000])})
    failed = [what for what, _, _, met in quadratic if not met]
    assert all(met for _, _, _, met in linear), linear
    assert failed == ["send bytes written grow linearly: per packet at 1000 / at 100"], failed
    print("run_league_bench.py: self-test passed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "league-benchmarks.md"))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        self_test()
        return 0
    build = os.path.abspath(args.build)
    runs, skipped = {}, []
    if filesystem_type(TMPFS) == "tmpfs":
        runs["tmpfs"] = measure(build, TMPFS)
    else:
        skipped.append("on a tmpfs: %s is not one here" % TMPFS)
    disk = tempfile.mkdtemp(prefix="league-bench-", dir=build)
    try:
        if filesystem_type(disk) != "tmpfs":
            runs["disk"] = measure(build, disk)
        else:
            skipped.append("on disk: the build directory is on a tmpfs")
    finally:
        shutil.rmtree(disk, ignore_errors=True)
    verdicts = judge(runs)
    text = report(runs, verdicts, skipped)
    with open(args.output, "w") as f:
        f.write(text)
    print(text)
    missed = [what for what, _, _, met in verdicts if not met]
    for what in missed:
        print("run_league_bench.py: target missed: %s" % what, file=sys.stderr)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
