"""The sysop's change stands: `quabbler-sysop reset` or `delete` while the
caller is in a level, which the caller then wins. After a reset the record
is the reset one plus what the level earned, and the top ten agrees; a
deleted caller is not written back, and the door says so in the log as it
ends the call. The same in the two moments where the door holds a total it
read before: at the log-on's "Press Any Key...", and between a won level's
save and its post to the top ten (the door stopped there by fault_shim.c):
the table never gets the total back."""

import os
import re
import shutil
import signal
import time
import unittest

import calls
import harness
import records
import sysop_tool

WAIT = 30.0  # seconds for any one screen, however loaded the machine is
SHIM = os.environ.get("FAULT_SHIM")


def wait_until_stopped(pid):
    """Waits until the process `pid` is stopped (by its own SIGSTOP)."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "T":
                return
        time.sleep(0.02)
    raise AssertionError("the door never stopped")


def seeded_door_dir():
    cwd = harness.door_dir()
    sysop_tool.write(cwd, "Quabbler.Usr",
                     sysop_tool.record("Ann Able", progress=3, level=1, completed=3, total=900, kills={4: 5})
                     + sysop_tool.record("Cy Cole", progress=2, level=3, completed=2, total=300))
    sysop_tool.write(cwd, "TopTen.Scr", sysop_tool.top_ten([("Ann Able", 900), ("Cy Cole", 300)]))
    return cwd


def quit_call(door, command):
    """Q at the main menu; the exit code. A deleted caller's call ends at
    the save there."""
    if command == "reset":
        return door.quit_from_main_menu(side="local")
    door.key(b"q", settle=0)
    return door.wait_exit(timeout=WAIT)


class SysopChangesTest(unittest.TestCase):
    def win_level_one_after(self, cwd, change):
        """Ann Able (named by the command line in capitals) starts level 1;
        the sysop runs `change` meanwhile; Ann wins the level. Returns the
        door, the level's score (0 when no box showed) and the tool's run."""
        door = harness.Door(["/PORT:0", "/F:Ann", "/L:Able"], cwd)
        self.addCleanup(door.close)
        door.to_main_menu()
        calls.start_level(door, settle=0.5, timeout=WAIT)
        done = sysop_tool.run(cwd, *change)
        self.assertEqual(done.returncode, 0, done.stderr)
        harness.play_walkthrough(door, 1)
        score = 0
        if change[0] == "reset":
            box = door.wait_for(calls.LEVEL_COMPLETE, timeout=WAIT)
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


    def test_a_reset_or_delete_at_the_log_on_key_stands_in_the_top_ten(self):
        for command in ("reset", "delete"):
            with self.subTest(command=command):
                cwd = seeded_door_dir()
                self.addCleanup(shutil.rmtree, cwd, True)
                door = harness.Door(["/PORT:0", "/F:Ann", "/L:Able"], cwd)
                self.addCleanup(door.close)
                # The call has read Ann's record (900) and waits for the key.
                door.wait_for("Press Any Key...", timeout=WAIT)
                done = sysop_tool.run(cwd, command, "Ann Able")
                self.assertEqual(done.returncode, 0, done.stderr)
                door.key(b" ", settle=0)
                door.wait_for("Main Menu", timeout=WAIT)
                self.assertEqual([name for name, _ in records.top_ten(cwd) if name], ["Cy Cole"])
                # Leaving saves the record: the reset one stands; a deleted
                # caller's call ends there, not written back.
                self.assertEqual(quit_call(door, command), 0 if command == "reset" else 2)
                users, table = records.check(cwd)
                self.assertEqual([name for name, _ in table if name], ["Cy Cole"])
                if command == "reset":
                    self.assertEqual(users["Ann Able"]["TotalScore"], 0)
                else:
                    self.assertNotIn("Ann Able", users)

    # A reset here; the delete in the same moment is the unit test's
    # (src/sysop/sysop_while_waiting_test.cpp), to keep this test short.
    @unittest.skipUnless(SHIM, "needs the fault shim (FAULT_SHIM) to stop the door between its save and its post")
    def test_a_reset_between_a_won_levels_save_and_its_post_stands(self):
        for command in ("reset",):
            with self.subTest(command=command):
                cwd = seeded_door_dir()
                self.addCleanup(shutil.rmtree, cwd, True)
                # The log-on's post opens TopTen.Lck first; the won level's
                # post second: the door stops just before it.
                env = {"LD_PRELOAD": SHIM, "QUABBLER_STOP_ON": "open:TopTen.Lck:2"}
                if os.environ.get("QUABBLER_SANITIZE"):
                    env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
                door = harness.Door(["/PORT:0", "/F:Ann", "/L:Able"], cwd, env=env)
                self.addCleanup(door.close)
                door.to_main_menu()
                calls.start_level(door, settle=0.5, timeout=WAIT)
                harness.play_walkthrough(door, 1)
                wait_until_stopped(door.pid)
                saved = records.records(cwd)["Ann Able"]["TotalScore"]
                self.assertGreater(saved, 900, "the level is saved before the post")
                done = sysop_tool.run(cwd, command, "Ann Able")
                os.kill(door.pid, signal.SIGCONT)
                self.assertEqual(done.returncode, 0, done.stderr)
                door.wait_for(calls.LEVEL_COMPLETE, timeout=WAIT)
                calls.leave_the_box(door, timeout=WAIT)
                self.assertEqual([name for name, _ in records.top_ten(cwd) if name], ["Cy Cole"],
                                 "the total saved before the sysop's change is not posted")
                self.assertEqual(quit_call(door, command), 0)
                users, table = records.check(cwd)
                self.assertEqual([name for name, _ in table if name], ["Cy Cole"])
                self.assertEqual(users["Ann Able"]["TotalScore"], 0)


if __name__ == "__main__":
    unittest.main()
