"""`make stress`: every level's walkthrough replayed through the real program
in real time with every key moved early or late by up to 50 ms at random,
all six levels at once, once for each seed (QUABBLER_STRESS_SEEDS, "1 2 3"
unless given). A route that only works with exact timing fails here. It
runs only when QUABBLER_STRESS is set (as `make stress` sets it), so that
a plain `ctest` of the whole suite stays short."""

import os
import unittest

import walk_replay


@unittest.skipUnless(os.environ.get("QUABBLER_STRESS"), "set QUABBLER_STRESS (make stress) to run")
class WalkReplayStress(unittest.TestCase):
    def test_every_level_wins_with_keys_early_or_late(self):
        seeds = [int(s) for s in os.environ.get("QUABBLER_STRESS_SEEDS", "1 2 3").split()]
        failures = []
        for seed in seeds:
            failures += walk_replay.replay_many([(level, seed) for level in range(1, 7)])
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    unittest.main()
