"""One caller, one record: a board's DOOR32.SYS names the caller as they
typed it, the door's command line upper-cases the name, and either way the
caller finds the one record, spelt as first stored. Records that an older
door split by case are listed by `quabbler-sysop check` and made one by
`quabbler-sysop merge`, top ten and all."""

import json
import os
import shutil
import unittest

import harness
import records
import sysop_tool


def door32_sys(path, name):
    """A DOOR32.SYS of a local log-on (comm type 0)."""
    lines = [b"0", b"0", b"38400", b"Some BBS 1.0", b"7", name.encode("cp437"), b"alias", b"100", b"30", b"1", b"1"]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def log_on_and_quit(door):
    """Logs on, says whether the log-on added a record, and quits."""
    screen = door.wait_for("Press Any Key...")
    added = "not found in user base" in door.local.raw.decode("utf-8", "replace")
    door.key(b" ", settle=0.5)
    door.wait_for("Main Menu")
    door.key(b"q", settle=0.3)
    assert door.wait_exit() == 0, "exit code %s" % door.exit_code
    return added, screen


class OneCallerTest(unittest.TestCase):
    def test_a_board_and_a_command_line_find_one_record(self):
        cases = [
            # (the name the board writes, the command line's /F: and /L:)
            ("Mary Lee", b"/F:Mary", b"/L:Lee"),
            ("J\u00f6rg M\u00fcller", "/F:J\u00f6rg".encode("cp437"), "/L:M\u00fcller".encode("cp437")),
        ]
        for name, first, last in cases:
            cwd = harness.door_dir()
            try:
                door32_sys(os.path.join(cwd, "DOOR32.SYS"), name)
                by_board = harness.Door(["/DOOR32:" + cwd], cwd)
                try:
                    added, _ = log_on_and_quit(by_board)
                finally:
                    by_board.close()
                self.assertTrue(added, name)
                by_command_line = harness.Door(["/PORT:0", first, last], cwd)
                try:
                    added, _ = log_on_and_quit(by_command_line)
                finally:
                    by_command_line.close()
                self.assertFalse(added, "%s was added a second time" % name)
                self.assertEqual([r["Name"] for r in harness.user_records(cwd)], [name])
                logons = [m for m in harness.log_messages(cwd) if m.startswith("User Logon: ")]
                self.assertEqual(len(logons), 2, logons)
                self.assertNotEqual(logons[0], logons[1], "the log keeps each call's spelling")
                # The tool counts both calls for the one caller.
                shown = json.loads(sysop_tool.run(cwd, "--json", "show", name.upper()).stdout)
                self.assertEqual((shown["name"], shown["logons_in_log"]), (name, 2))
            finally:
                shutil.rmtree(cwd)

    def test_check_lists_a_case_pair_and_merge_makes_it_one(self):
        cwd = harness.door_dir()
        self.addCleanup(shutil.rmtree, cwd, True)
        sysop_tool.write(cwd, "Quabbler.Usr",
                         sysop_tool.record("Ann Able", 1, 2, 1, 300, {4: 5})
                         + sysop_tool.record("Cy Cole", 2, 3, 2, 350)
                         + sysop_tool.record("ANN ABLE", 3, 4, 3, 200, {4: 2, 9: 1}))
        sysop_tool.write(cwd, "TopTen.Scr",
                         sysop_tool.top_ten([("Cy Cole", 350), ("Ann Able", 300), ("ANN ABLE", 200)]))

        checked = sysop_tool.run(cwd, "check")
        self.assertEqual(checked.returncode, 1, checked.stdout)
        self.assertIn(b'Quabbler.Usr:3: record 3 ("ANN ABLE") is the same caller as record 1 ("Ann Able") in '
                      b'another case', checked.stdout)
        self.assertIn(b'quabbler-sysop merge "Ann Able"', checked.stdout)

        merged = sysop_tool.run(cwd, "merge", "ann able")
        self.assertEqual(merged.returncode, 0, merged.stderr)
        self.assertIn(b'2 records of "Ann Able" merged into one: levels completed 4, progress 3, total score 500, '
                      b'level 4; top ten: place 1', merged.stdout)
        users = harness.user_records(cwd)
        self.assertEqual([(r["Name"], r["Progress"], r["CurrentLevel"], r["LevelsCompleted"], r["TotalScore"])
                          for r in users], [("Ann Able", 3, 4, 4, 500), ("Cy Cole", 2, 3, 2, 350)])
        self.assertEqual(sysop_tool.kill_counts(cwd, "Ann Able")[3:9], [7, 0, 0, 0, 0, 1])
        self.assertEqual(records.top_ten(cwd)[:3], [("Ann Able", 500), ("Cy Cole", 350), ("", 0)])
        records.check(cwd)
        checked = sysop_tool.run(cwd, "check")
        self.assertEqual(checked.returncode, 0, checked.stdout)

        # The caller, by either spelling, finds the merged record.
        door = harness.Door(["/PORT:0", "/F:Ann", "/L:Able"], cwd)
        try:
            added, _ = log_on_and_quit(door)
        finally:
            door.close()
        self.assertFalse(added)
        self.assertEqual([r["Name"] for r in harness.user_records(cwd)], ["Ann Able", "Cy Cole"])
        self.assertEqual(harness.user_records(cwd)[0]["TotalScore"], 500)


if __name__ == "__main__":
    unittest.main()
