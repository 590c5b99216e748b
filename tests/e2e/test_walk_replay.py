"""The walkthroughs as a caller plays them: the real program in real time,
every key moved early or late by up to 50 ms at random, several at once.
This is the light run of `make test` (the first two levels, three plays at
once); `make stress` replays all six levels with several seeds
(stress_walk_replay.py)."""

import os
import unittest

import walk_replay


class WalkReplayTest(unittest.TestCase):
    # A sanitizer build runs several times slower than the program a caller
    # plays, so its timing says nothing about a caller's.
    @unittest.skipIf(os.environ.get("QUABBLER_SANITIZE"), "real-time timing of a sanitizer build")
    def test_first_levels_win_with_keys_early_or_late(self):
        failures = walk_replay.replay_many([(1, 1), (1, 2), (2, 1)])
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    unittest.main()
