"""The sysop's change stands: `quabbler-sysop reset` or `delete` while the
caller is in a level, which the caller then wins. After a reset the record
is the reset one plus what the level earned, and the top ten agrees; a
deleted caller is not written back, and the door says so in the log as it
ends the call."""

import os
import re
import shutil
import unittest

import harness
import records
import sysop_tool

WAIT = 30.0  # seconds for any one screen, however loaded the machine is


def seeded_door_dir():
    cwd = harness.door_dir()
    sysop_tool.write(cwd, "Quabbler.Usr",
                     sysop_tool.record("Ann Able", progress=3, level=1, completed=3, total=900, kills={4: 5})
                     + sysop_tool.record("Cy Cole", progress=2, level=3, completed=2, total=300))
    sysop_tool.write(cwd, "TopTen.Scr", sysop_tool.top_ten([("Ann Able", 900), ("Cy Cole", 300)]))
    return cwd


class SysopChangesTest(unittest.TestCase):
    def win_level_one_after(self, cwd, change):
        """Ann Able (named by the command line in capitals) starts level 1;
        the sysop runs `change` meanwhile; Ann wins the level. Returns the
        door, the level's score (0 when no box showed) and the tool's run."""
        door = harness.Door(["/PORT:0", "/F:Ann", "/L:Able"], cwd)
        self.addCleanup(door.close)
        door.to_main_menu()
        door.key(b"p", settle=0.5)
        door.wait_for("Health", timeout=WAIT)
        done = sysop_tool.run(cwd, *change)
        self.assertEqual(done.returncode, 0, done.stderr)
        harness.play_walkthrough(door, 1)
        score = 0
        if change[0] == "reset":
            box = door.wait_for("Level Complete!", timeout=WAIT)
            score = int(re.search(r"Score: (\d+)", box.row(22)).group(1))
        return door, score

    def test_a_reset_while_in_a_level_stands_with_what_the_level_earned(self):
        cwd = seeded_door_dir()
        self.addCleanup(shutil.rmtree, cwd, True)
        door, score = self.win_level_one_after(cwd, ("reset", "Ann Able"))
        self.assertGreater(score, 0)
        door.key(b" ", settle=0.5)
        door.wait_for("Main Menu", timeout=WAIT)
        self.assertEqual(door.quit_from_main_menu(side="local"), 0)

        users, table = records.check(cwd)
        ann = users["Ann Able"]
        # Reset: progress 0, level 1, nothing completed, no score, no kills;
        # then level 1 won: its award (1), one level, its score, level 2 next.
        self.assertEqual((ann["Progress"], ann["CurrentLevel"], ann["LevelsCompleted"], ann["TotalScore"]),
                         (1, 2, 1, score))
        self.assertEqual(sysop_tool.kill_counts(cwd, "Ann Able")[3], 0, "the reset's kills stay reset")
        self.assertEqual(users["Cy Cole"]["TotalScore"], 300)
        self.assertIn(("Ann Able", score), table)
        messages = harness.log_messages(cwd)
        self.assertIn('User "Ann Able" was changed in the user base during the call: what the call earned '
                      'since is added to it', messages)

    def test_a_caller_deleted_while_in_a_level_is_not_written_back(self):
        cwd = seeded_door_dir()
        self.addCleanup(shutil.rmtree, cwd, True)
        door, _ = self.win_level_one_after(cwd, ("delete", "Ann Able"))
        # The won level's save finds no record: the call ends, nothing of
        # it is written back.
        self.assertEqual(door.wait_exit(timeout=WAIT), 2)
        users, table = records.check(cwd)
        self.assertEqual(list(users), ["Cy Cole"])
        self.assertEqual([name for name, _ in table if name], ["Cy Cole"])
        messages = harness.log_messages(cwd)
        won = [i for i, m in enumerate(messages) if m.startswith("Level Play: ANN ABLE") and "Outcome: won" in m]
        self.assertEqual(len(won), 1, messages)
        self.assertEqual(messages[won[0] + 1], 'ERROR: User "Ann Able" not found in userbase!')
        self.assertEqual(messages[won[0] + 2],
                         os.path.join(os.path.realpath(cwd), "Quabbler.Usr") + ": the caller's record is gone "
                         "(deleted while on line?); this call's play since its last save is not written back "
                         "(node 0)")


if __name__ == "__main__":
    unittest.main()
