"""The benchmarks' report: each figure beside its target, judged, and the
document docs/benchmarks.md written from them. The measuring is
bench/run_benchmarks.py's; everything here works on the figures alone, so
bench/report_test.py can judge made-up ones.

The CPU and latency figures of one run are judged against the floor program
measured beside them in the same run (by ratio for CPU, by difference for
latency): the machine's speed swings by up to x1.8 from one hour to the next,
and an absolute figure would pass or fail with it. Each such row gives the
spread (fewest / median / most) of its rounds and is judged by the median.
"""

import statistics

TICK_MS = 86400000.0 / 1573040  # one tick of the day's 1,573,040
UNIT_MS = 50.0                   # one animation unit: one shot step

# Every target, by name. A test may make one impossible to see the run fail.
TARGETS = {
    "wakes_menu": 8,            # wake-ups a second at the main menu, at most
    "wakes_press_any_key": 2,
    "wakes_level": 3,
    # Idle CPU over the floor's with a spinner's duty (a frame every 3 ticks):
    # the old absolute targets (0.07 % of a core for one node, 1 % for
    # sixteen) over the floor's 0.027 % and 16 x 0.027 % on this machine.
    "idle1_ratio": 2.6,
    "idle16_ratio": 2.3,
    "first_byte_over_floor_ms": 0.1,
    "behind_over_floor_ms": 1.0,
    "memory_mb": 4.0,
    "timing": 0.02,
    "selection_over_floor_ms": 2.0,
    # Half a spinner frame: a key that waited for a frame's end, or for any
    # pause of the program's own, would be 80 ms late or more.
    "selection_p99_over_floor_ms": 0.5 * 3 * TICK_MS,
    # A playing node's CPU over the floor's with a game step's duty (a
    # frame every 50 ms): the old 0.5 % of a core over the floor's 0.11 %.
    "playing_ratio": 4.5,
    "playing_peak_mb": 4.0,
}

# A playing node's CPU before the dead-end test's trials played on a silent
# copy of the run (one replay each, the same machine).
PLAYING_BEFORE = {1: 0.10, 2: 0.18, 3: 0.31, 4: 0.42, 5: 1.71, 6: 0.43}
# Level 5's peak before the dead-end search kept its grids as changes.
PLAYING_PEAK_BEFORE = {5: "4.7-4.9 MB"}


def ok(flag):
    return "yes" if flag else "**no**"


def spread(values, form):
    """fewest / median / most of `values`, each written with `form`."""
    return " / ".join(form % v for v in (min(values), statistics.median(values), max(values)))


def table(headers, rows):
    lines = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return lines


def row(figure, before, target, measured, floor, spread_text, met):
    return {"figure": figure, "before": before, "target": target, "measured": measured, "floor": floor,
            "spread": spread_text, "met": bool(met)}


def critter_pace(maps):
    """(moves, mean ticks between two moves of one critter, fewest) from
    bench_map_output's last line, or None."""
    for line in (maps or "").splitlines():
        if line.startswith("#critters\t"):
            _, moves, mean, fewest = line.split("\t")
            return int(moves), float(mean), int(fewest)
    return None


def timing_ratios(results):
    timing = results["timing"]
    spinner, walk, jump = timing["spinner"], timing["walk"], timing["jump"]
    ratios = [walk["half"] / (walk["half_units"] * UNIT_MS), walk["whole"] / (walk["whole_units"] * UNIT_MS),
              jump["measured"] / (jump["units"] * UNIT_MS), spinner["mean"] / spinner["expected"]]
    pace = critter_pace(results.get("maps"))
    if pace:
        ratios.append(pace[1] / 6)
    return ratios


def idle_row(name, before, key, result, percent_form):
    target = TARGETS[key]
    ratios = result["ratios"]
    ratio = statistics.median(ratios)
    return row(name, before, "≤ ×%.1f the floor" % target,
               ("×%.2f (" + percent_form + " of a core)") % (ratio, 100 * statistics.median(result["shares"])),
               percent_form % (100 * statistics.median(result["floor_shares"])), spread(ratios, "×%.2f"),
               ratio <= target)


def over_floor_row(name, before, key, door, floor):
    """A latency row: the door's medians of each round less the floor's."""
    target = TARGETS[key]
    over = [d - f for d, f in zip(door, floor)]
    median = statistics.median(over)
    return row(name, before, "within %.1f ms of the floor" % target,
               "%.3f ms (floor + %.3f ms)" % (statistics.median(door), median),
               "%.3f ms" % statistics.median(floor), spread(over, "%+.3f ms"), median <= target)


def target_rows(results):
    """Every judged figure of a run, in the report's order."""
    wakes, calls = results["wakes"], results["calls"]
    first, behind, resp = results["first"], results["behind"], results["resp"]
    floor_kb = calls["floor_kb"]
    rows = [
        row("Wake-ups a second at the main menu (voluntary context switches)", "22.6",
            "≤ %d" % TARGETS["wakes_menu"], "%.1f" % wakes["menu"], "%.1f" % wakes["floor"], "—",
            wakes["menu"] <= TARGETS["wakes_menu"]),
        row("Wake-ups a second in \"Press Any Key...\"", "—", "≤ %d" % TARGETS["wakes_press_any_key"],
            "%.1f" % wakes["press_any_key"], "%.1f" % wakes["floor"], "—",
            wakes["press_any_key"] <= TARGETS["wakes_press_any_key"]),
        row("Wake-ups a second standing still in level 1", "~90", "≤ %d" % TARGETS["wakes_level"],
            "%.1f" % wakes["level1"], "%.1f" % wakes["floor"], "—", wakes["level1"] <= TARGETS["wakes_level"]),
        idle_row("Idle CPU at the main menu, one node", "0.18%", "idle1_ratio", results["idle1"], "%.3f%%"),
        idle_row("Sixteen idle nodes at the main menu, together, local", "2.5%", "idle16_ratio",
                 results["idle16local"], "%.2f%%"),
        idle_row("Sixteen idle nodes at the main menu, together, line and console", "3.7%", "idle16_ratio",
                 results["idle16line"], "%.2f%%"),
        over_floor_row("Key to first response byte, median, line", "0.18 ms", "first_byte_over_floor_ms",
                       first["line"], first["line_floor"]),
        over_floor_row("Key to first response byte, median, local", "0.23 ms", "first_byte_over_floor_ms",
                       first["local"], first["local_floor"]),
        over_floor_row("Local screen's last byte after the caller's, median", "15.5 ms", "behind_over_floor_ms",
                       behind["door"], behind["floor"]),
        over_floor_row("Key to moved selection, median", "—", "selection_over_floor_ms", resp["median"],
                       resp["floor_median"]),
        over_floor_row("Key to moved selection, 99th percentile", "—", "selection_p99_over_floor_ms", resp["p99"],
                       resp["floor_p99"]),
    ]
    for name, before in (("local", "4.4 MB"), ("line", "3.6 MB")):
        mb = calls[name]["maxrss_kb"] / 1024.0
        rows.append(row("Resident memory of a whole call, " + name, before, "< %.0f MB" % TARGETS["memory_mb"],
                        "%.2f MB (floor ratio %.1f)" % (mb, calls[name]["maxrss_kb"] / max(floor_kb, 1)),
                        "%.2f MB" % (floor_kb / 1024.0), "—", mb < TARGETS["memory_mb"]))
    worst = max(abs(r - 1) for r in timing_ratios(results))
    rows.append(row("Every timing of the play and the menus (rows below)", "within 2%",
                    "within %.0f%%" % (100 * TARGETS["timing"]), "worst %.2f%%" % (100 * worst), "—", "—",
                    worst <= TARGETS["timing"]))
    playing = results.get("playing", {})
    for level in sorted(playing):
        rows += playing_rows(level, playing[level])
    serial = results.get("serial")
    if serial is not None:
        rows.append(row("Serial send path: every byte reaches a reading caller, once and in order", "lost 1-48",
                        "none lost", "all arrived" if serial["ok"] else "bytes lost, doubled or reordered", "—", "—",
                        serial["ok"]))
    league = results.get("league")
    if league is not None:
        rows.append(row("League toss and send (docs/league-benchmarks.md): every target met", "—", "all met",
                        "all met" if league["ok"] else "missed: " + "; ".join(league["missed"] or ["the run failed"]),
                        "—", "—", league["ok"]))
    return rows


def playing_rows(level, runs):
    """A playing node's CPU and peak memory: one row each, over its seeds."""
    name = "level %d through its walkthrough" % level
    done = [r for r in runs if r]
    if len(done) < len(runs) or not done:
        failed = "%d of %d replays did not finish" % (len(runs) - len(done), len(runs))
        return [row("CPU of a node playing " + name, "—", "—", failed, "—", "—", False)]
    ratios = [r["share"] / r["floor_share"] for r in done]
    ratio = statistics.median(ratios)
    before = PLAYING_BEFORE.get(level)
    peak = max(r["peak_kb"] for r in done) / 1024.0
    return [
        row("CPU of a node playing " + name, "%.2f%%" % before if before is not None else "—",
            "< ×%.1f the floor" % TARGETS["playing_ratio"],
            "×%.2f (%.2f%% of a core)" % (ratio, 100 * statistics.median(r["share"] for r in done)),
            "%.3f%%" % (100 * statistics.median(r["floor_share"] for r in done)), spread(ratios, "×%.2f"),
            ratio < TARGETS["playing_ratio"]),
        row("Peak resident memory of a node playing " + name, PLAYING_PEAK_BEFORE.get(level, "—"),
            "< %.0f MB" % TARGETS["playing_peak_mb"], "%.2f MB" % peak, "—",
            spread([r["peak_kb"] / 1024.0 for r in done], "%.2f MB"), peak < TARGETS["playing_peak_mb"]),
    ]


def timing_rows(results):
    timing = results["timing"]
    spinner, walk, jump = timing["spinner"], timing["walk"], timing["jump"]
    half_ratio, whole_ratio, jump_ratio, spin_ratio = timing_ratios(results)[:4]
    limit = TARGETS["timing"]
    rows = [
        ("Walk, first picture to standing picture (10 units)", "%.1f ms, ratio %.4f" % (walk["half"], half_ratio),
         "within 2%", ok(abs(half_ratio - 1) <= limit)),
        ("Walk to the next walk (20 units + 1 shot step)", "%.1f ms, ratio %.4f" % (walk["whole"], whole_ratio),
         "within 2%", ok(abs(whole_ratio - 1) <= limit)),
        ("Jump, take-off to landing (%d units, %d jump pictures)" % (jump["units"], jump["pictures"]),
         "%.1f ms, ratio %.4f" % (jump["measured"], jump_ratio), "within 2%", ok(abs(jump_ratio - 1) <= limit)),
        ("Spinner frame, mean of %d (3 ticks = %.2f ms)" % (spinner["frames"], spinner["expected"]),
         "%.2f ms, ratio %.4f" % (spinner["mean"], spin_ratio), "within 2%", ok(abs(spin_ratio - 1) <= limit)),
    ]
    critters = critter_pace(results.get("maps"))
    if critters:
        rows.append(("Critter moves, at most once in 6 ticks: fewest ticks between two moves of one critter "
                     "(%d moves, every map)" % critters[0],
                     "%d, mean %.3f ticks (ratio %.4f to 6)" % (critters[2], critters[1], critters[1] / 6),
                     "at least 6, within 2%", ok(critters[2] >= 6 and abs(critters[1] / 6 - 1) <= limit)))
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


def unmet(rows):
    """The figures of the rows whose target was not met."""
    return [r["figure"] for r in rows if not r["met"]]


def verdict(rows, out):
    """Names every target not met on `out`; the exit status of the run."""
    missed = unmet(rows)
    for figure in missed:
        out.write("bench: target not met: %s\n" % figure)
    if not missed:
        out.write("bench: every target met\n")
    return 1 if missed else 0


HEADER = """# Benchmarks

Figures of the real program, measured by `make bench` (bench/run_benchmarks.py),
side by side in one run with a floor program of the project's own (bench/floor.c: the
caller's pseudo-terminal line and one blocking poll that answers each key with a few bytes;
for the CPU rows it also keeps a duty: a spinner's frame every 3 ticks beside idle nodes,
a frame every 50 ms beside playing ones). `make bench` exits non-zero, naming each figure,
when a target is not met.

- Date: {date}
- Machine: {machine}
- Load average at the start of the run: {load}
- Program: {program} (git {revision}){quick}

The machine is shared with other work, and its speed swings (the same work has taken
×1.8 the CPU from one hour to the next), so every CPU and latency figure is measured
interleaved with the floor in the same run and judged by its ratio (CPU) or difference
(latency) to the floor's, in rounds: "Spread" gives the fewest / median / most of the
rounds, and the median is judged. The timing ratios are what the caller's terminal saw,
output path included.

## Targets

"Before" is the door as it was before its waits slept until the next thing due (for a
playing node: before the dead-end test's trial moves played on a silent copy of the run),
in absolute figures of that time.
"""

AFTER_TARGETS = """
Wake-ups are counted over {wake_seconds:.0f} s from /proc. Idle CPU: {idle_rounds} rounds of {cpu_seconds:.0f} s, each node
and each floor counted over the same window; each node's wake-ups at the main menu while sixteen
wait together: {local_wakes:.1f} a second local, {line_wakes:.1f} on lines. Latencies: {latency_rounds} rounds, the keys
to the door and to the floor in turn. A playing node replays the level's walkthrough in real time at
the local console, every key at its moment (tests/e2e/walk_replay.py), {seeds} times at once with
different timings; its CPU runs from the first key to the completion box, the floor's over the
replay's whole run; its peak memory is the process's VmHWM at the completion box.

## Timings
"""

AFTER_TIMINGS = """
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
  caller's line (negative: the local screen was first); the floor answers on both.
- Key to moved selection: "2" and "8" in turn from the caller's side; the figure ends when
  the cursor move to the newly selected item (ESC [ row ; 24 H) has arrived, the floor's
  when its own cursor move has. Keys 30 to 200 ms apart, at random moments of the
  spinner's frames. Fastest {fastest:.2f} ms.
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


def document(results, header):
    """The whole report as text. `header` gives date, machine, load,
    program, revision and quick (the run's own facts)."""
    rows = target_rows(results)
    lines = HEADER.format(**header).split("\n")
    lines += table(("Figure", "Before", "Target", "Measured", "Floor", "Spread", "Met"),
                   [(r["figure"], r["before"], r["target"], r["measured"], r["floor"], r["spread"], ok(r["met"]))
                    for r in rows])
    idle1, local16, line16 = results["idle1"], results["idle16local"], results["idle16line"]
    lines += AFTER_TARGETS.format(wake_seconds=results.get("wake_seconds", 10), cpu_seconds=idle1["seconds"],
                                  idle_rounds=len(idle1["ratios"]), latency_rounds=len(results["first"]["line"]),
                                  seeds=results.get("seeds", 1), local_wakes=local16["wakes"],
                                  line_wakes=line16["wakes"]).split("\n")
    lines += table(("Figure", "Measured", "Goal", "Met"), timing_rows(results))
    alive = "yes" if idle1["alive"] and local16["alive"] and line16["alive"] else "no"
    timing = results["timing"]
    lines += AFTER_TIMINGS.format(alive=alive, fastest=results["resp"]["min"], frames=timing["spinner"]["frames"],
                                  spinner_median=timing["spinner"]["median"]).split("\n")
    for name in ("line", "local"):
        lines += WHOLE_CALL.format(name=name, **results["calls"][name]).split("\n")
    lines.append("")
    maps = results.get("maps")
    if maps:
        lines += MAP_OUTPUT.split("\n")
        lines += table(("Store position", "Group, index", "Title", "Critters", "Full draw (bytes)", "Bytes per step",
                        "Most in one step", "Bytes per second of play"), map_rows(maps))
        lines.append("")
    serial = results.get("serial")
    if serial:
        lines += SERIAL.format(output=serial["output"].rstrip()).split("\n")[:-1]
    return "\n".join(lines) + "\n", rows
