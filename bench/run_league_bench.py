#!/usr/bin/env python3
"""The league's benchmark: `toss` with the merge of N boards' snapshots on a
coordinator of N members, and `send` of the league table by that
coordinator to its N members, for N = 125, 250, 500 and 1,000 (bench_league,
real files, the best of three runs each). Writes docs/league-benchmarks.md
with the time per packet beside its target, and whether the cost grows
linearly with the number of packets.

    run_league_bench.py [--build DIR] [--output FILE]
"""

import argparse
import datetime
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Targets, set from measurement on the development machine (toss 47-50 us
# and send 0.61-0.89 ms a packet): about twice the figures measured, so
# that a shared machine's noise passes and a real regression does not.
TOSS_TARGET_US = 100.0    # per packet, at 1,000 boards
SEND_TARGET_US = 2000.0   # per packet, at 1,000 members
# Linear growth: the cost per packet at 1,000 within this factor of the
# cost per packet at 125. A table carries one line per board, so a send's
# packet grows with the league; the factor allows for that.
TOSS_SPREAD = 1.5
SEND_SPREAD = 2.0


def measure(build):
    out = subprocess.run([os.path.join(build, "bench", "bench_league")], capture_output=True, text=True,
                         timeout=900, check=True).stdout
    rows = []
    for line in out.splitlines()[1:]:
        n, toss_ms, toss_us, send_ms, send_us = line.split()
        rows.append((int(n), float(toss_ms), float(toss_us), float(send_ms), float(send_us)))
    return rows


def report(rows):
    first, last = rows[0], rows[-1]
    toss_spread = last[2] / first[2]
    send_spread = last[4] / first[4]
    ok = lambda flag: "met" if flag else "**missed**"
    lines = ["# League benchmarks", "",
             "Measured by bench/run_league_bench.py (bench/league.cpp, called by `make bench`): a",
             "coordinator of N members tosses and merges one snapshot packet from each (ten callers",
             "each), then sends the league table to all N (one packet each, through fileboxes).",
             "Real files in a scratch directory; every packet and the league's state are flushed",
             "to the disk before they are renamed into place. The best of three runs.", "",
             "- Date: %s" % datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
             "- Load average at the end: %.2f %.2f %.2f" % os.getloadavg(), "",
             "| boards | toss, whole | toss, per packet | send, whole | send, per packet |",
             "|---:|---:|---:|---:|---:|"]
    for n, toss_ms, toss_us, send_ms, send_us in rows:
        lines.append("| %d | %.1f ms | %.1f µs | %.1f ms | %.1f µs |" % (n, toss_ms, toss_us, send_ms, send_us))
    lines += ["", "## Targets", "",
              "| what | target | measured | |", "|---|---:|---:|---|",
              "| toss + merge, per packet at %d boards | ≤ %.0f µs | %.1f µs | %s |"
              % (last[0], TOSS_TARGET_US, last[2], ok(last[2] <= TOSS_TARGET_US)),
              "| send, per packet at %d members | ≤ %.0f µs | %.1f µs | %s |"
              % (last[0], SEND_TARGET_US, last[4], ok(last[4] <= SEND_TARGET_US)),
              "| toss grows linearly: per packet at %d / at %d | ≤ %.1f | %.2f | %s |"
              % (last[0], first[0], TOSS_SPREAD, toss_spread, ok(toss_spread <= TOSS_SPREAD)),
              "| send grows linearly: per packet at %d / at %d | ≤ %.1f | %.2f | %s |"
              % (last[0], first[0], SEND_SPREAD, send_spread, ok(send_spread <= SEND_SPREAD)),
              "",
              "A toss reads, checks and merges each packet once and writes the state once, so its",
              "cost per packet stays flat. A send writes and flushes one packet per member; each",
              "table carries one line per board (about 40 bytes), so its packets, and the time to",
              "sign and write each, grow slowly with the league: the flush of each packet is most",
              "of the cost at every size.", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "league-benchmarks.md"))
    args = parser.parse_args()
    rows = measure(os.path.abspath(args.build))
    text = report(rows)
    with open(args.output, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
