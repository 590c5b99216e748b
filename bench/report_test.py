"""The benchmarks' own reporting: a run whose figures meet every target
passes, and one whose target is made impossible fails, naming the figure,
with a non-zero exit status for `make bench`."""

import copy
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import report  # noqa: E402

HEADER = {"date": "2027-01-05 03:00", "machine": "a test", "load": "0.00 0.00 0.00", "program": "build/quabbler",
          "revision": "0000000", "quick": ""}


def playing(share, peak_kb):
    return [{"cpu": share * 100, "wall": 100.0, "share": share, "floor_share": 0.001, "peak_kb": peak_kb}] * 3


# Figures of a good run, in the form run_benchmarks.py measures them.
GOOD = {
    "wakes": {"menu": 6.0, "press_any_key": 1.0, "level1": 1.0, "floor": 0.0},
    "idle1": {"seconds": 10.0, "alive": True, "shares": [0.0005, 0.0006, 0.0005],
              "floor_shares": [0.0003, 0.0003, 0.0003], "ratios": [1.7, 2.0, 1.7], "wakes": 6.0},
    "idle16local": {"seconds": 10.0, "alive": True, "shares": [0.006] * 3, "floor_shares": [0.004] * 3,
                    "ratios": [1.5] * 3, "wakes": 6.0},
    "idle16line": {"seconds": 10.0, "alive": True, "shares": [0.007] * 3, "floor_shares": [0.004] * 3,
                   "ratios": [1.75] * 3, "wakes": 6.0},
    "first": {"line": [0.25, 0.26, 0.27], "line_floor": [0.2, 0.2, 0.2],
              "local": [0.22, 0.23, 0.24], "local_floor": [0.18, 0.18, 0.18]},
    "behind": {"door": [0.14, 0.15, 0.16], "floor": [0.02, 0.02, 0.02], "keys": 120, "most": 0.3},
    "resp": {"keys": 210, "median": [0.23, 0.24, 0.25], "p99": [0.4, 0.5, 0.6], "floor_median": [0.1] * 3,
             "floor_p99": [0.2] * 3, "min": 0.13, "max": 1.0},
    "timing": {"spinner": {"frames": 36, "mean": 164.8, "median": 165.0, "expected": 3 * report.TICK_MS},
               "walk": {"half": 500.0, "half_units": 10, "whole": 1050.0, "whole_units": 21},
               "jump": {"pictures": 9, "units": 53, "measured": 2650.0}},
    "calls": {"line": {"exit": 0, "maxrss_kb": 3300, "cpu": 0.05},
              "local": {"exit": 0, "maxrss_kb": 3300, "cpu": 0.06}, "floor_kb": 1100},
    "playing": {level: playing(0.002, 3700) for level in range(1, 7)},
    "serial": {"ok": True, "output": "all bytes arrived in order\n"},
    "league": {"ok": True, "missed": []},
}


class ReportTest(unittest.TestCase):
    def setUp(self):
        self.targets = dict(report.TARGETS)
        self.addCleanup(report.TARGETS.update, self.targets)

    def verdict(self, results):
        text, rows = report.document(results, HEADER)
        out = io.StringIO()
        return report.verdict(rows, out), out.getvalue(), text

    def test_a_run_that_meets_every_target_passes(self):
        status, said, text = self.verdict(GOOD)
        self.assertEqual(status, 0)
        self.assertEqual(said, "bench: every target met\n")
        self.assertNotIn("**no**", text)
        # The spread of a CPU row's rounds and the floor beside it.
        self.assertIn("| Idle CPU at the main menu, one node | 0.18% | ≤ ×2.6 the floor | ×1.70 (0.050% of a core) "
                      "| 0.030% | ×1.70 / ×1.70 / ×2.00 | yes |", text)

    def test_an_impossible_target_fails_the_run_and_is_named(self):
        report.TARGETS["idle1_ratio"] = 0.0
        status, said, text = self.verdict(GOOD)
        self.assertEqual(status, 1)
        self.assertEqual(said, "bench: target not met: Idle CPU at the main menu, one node\n")
        self.assertIn("| **no** |", text)

    def test_every_kind_of_miss_is_named(self):
        cases = [
            ("a lost byte", lambda r: r["serial"].update(ok=False),
             ["Serial send path: every byte reaches a reading caller, once and in order"]),
            ("level 5 over 4 MB", lambda r: r["playing"].update({5: playing(0.002, 4800)}),
             ["Peak resident memory of a node playing level 5 through its walkthrough"]),
            ("a replay that did not finish", lambda r: r["playing"].update({2: [None] + playing(0.002, 3700)[1:]}),
             ["CPU of a node playing level 2 through its walkthrough"]),
            ("a latency over the floor's", lambda r: r["first"].update(line=[0.5, 0.5, 0.5]),
             ["Key to first response byte, median, line"]),
            ("a league target missed", lambda r: r["league"].update(ok=False, missed=["send grows linearly"]),
             ["League toss and send (docs/league-benchmarks.md): every target met"]),
            ("a walk too slow", lambda r: r["timing"]["walk"].update(half=520.0),
             ["Every timing of the play and the menus (rows below)"]),
        ]
        for what, spoil, named in cases:
            results = copy.deepcopy(GOOD)
            spoil(results)
            status, said, _ = self.verdict(results)
            self.assertEqual(status, 1, what)
            self.assertEqual(said.splitlines(), ["bench: target not met: " + n for n in named], what)


if __name__ == "__main__":
    unittest.main()
