"""quabbler-sysop, the sysop's maintenance tool, run as a sysop runs it on a
door directory: every command, while a node plays as well, and `check` on a
broken file of each kind."""

import json
import os
import pwd
import shutil
import subprocess
import unittest

import harness
import sysop_tool

SYSOP = sysop_tool.SYSOP
top_ten = sysop_tool.top_ten


def record(name, progress=0, level=1, completed=0, total=0):
    """A 138-byte user record with five kills of kind 4."""
    return sysop_tool.record(name, progress, level, completed, total, kills={4: 5})


def sysop(cwd, *args, user=None):
    def become():
        if user is not None:
            os.setgid(user.pw_gid)
            os.setuid(user.pw_uid)
    program = harness.for_other_users(SYSOP) if user is not None else SYSOP
    return subprocess.run([program] + list(args), cwd=cwd, capture_output=True, timeout=60,
                          preexec_fn=become if user is not None else None)


def seeded_door_dir():
    cwd = harness.door_dir()
    with open(os.path.join(cwd, "Quabbler.Usr"), "wb") as f:
        f.write(record("Ann Able", 3, 4, 3, 900) + record("Gone Guy", 1, 2, 1, 70)
                + record("Cy Cole", 2, 3, 2, 300))
    with open(os.path.join(cwd, "TopTen.Scr"), "wb") as f:
        f.write(top_ten([("Ann Able", 900), ("Cy Cole", 300), ("Gone Guy", 70)]))
    return cwd


class SysopToolTest(unittest.TestCase):
    def test_every_command_while_a_node_plays(self):
        cwd = seeded_door_dir()
        door = harness.Door(["/PORT:0", "/F:Dee", "/L:Dunn"], cwd)
        try:
            door.to_main_menu()
            door.key(b"p", settle=0)
            door.wait_for("Health")
            # The node is in a level (the command line's name is upper-cased);
            # its record is the fourth, after the one about to be deleted.
            listed = sysop(cwd, "--json", "list")
            self.assertEqual(listed.returncode, 0, listed.stderr)
            callers = json.loads(listed.stdout)
            self.assertEqual([c["name"] for c in callers], ["Ann Able", "Gone Guy", "Cy Cole", "DEE DUNN"])
            self.assertEqual(callers[0], {"name": "Ann Able", "levels_completed": 3, "progress": 3,
                                          "total_score": 900, "current_level": 4, "logons_in_log": 0})
            self.assertEqual(callers[3]["logons_in_log"], 1)
            text = sysop(cwd, "list")
            self.assertIn(b"Ann Able", text.stdout)
            self.assertIn(b"Log-ons", text.stdout)

            shown = sysop(cwd, "show", "Ann Able")
            self.assertEqual(shown.returncode, 0)
            self.assertIn(b"Top ten:           place 1", shown.stdout)
            self.assertEqual(json.loads(sysop(cwd, "show", "Ann Able", "--json").stdout)["kill_counts"][3], 5)

            self.assertEqual(sysop(cwd, "reset", "Ann Able").returncode, 0)
            deleted = sysop(cwd, "--json", "delete", "Gone Guy")
            self.assertEqual(deleted.returncode, 0, deleted.stderr)
            self.assertEqual(json.loads(deleted.stdout), {"name": "Gone Guy", "deleted": 1, "left_top_ten": True})

            board = json.loads(sysop(cwd, "topten", "--json").stdout)
            self.assertEqual([(e["name"], e["score"]) for e in board[:2]], [("Cy Cole", 300), ("", 0)])
            self.assertIn(b" 1         300 Cy Cole", sysop(cwd, "topten").stdout)
            self.assertEqual(sysop(cwd, "bulletins").returncode, 0)
            self.assertIn(b" 1         300 Cy Cole", harness.read(os.path.join(cwd, "QW_Scores.Txt")))
            checked = sysop(cwd, "check")
            self.assertEqual(checked.returncode, 0, checked.stdout)
            self.assertIn(b"All is well.", checked.stdout)

            # The node saves its record where it now stands, and leaves.
            door.key(b"q", settle=0)
            door.wait_for("Main Menu")
            door.key(b"q")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
        records = harness.user_records(cwd)
        self.assertEqual([r["Name"] for r in records], ["Ann Able", "Cy Cole", "DEE DUNN"])
        self.assertEqual((records[0]["Progress"], records[0]["CurrentLevel"], records[0]["LevelsCompleted"],
                          records[0]["TotalScore"]), (0, 1, 0, 0))
        self.assertEqual(records[1]["TotalScore"], 300)
        self.assertEqual(records[2]["CurrentLevel"], 1)

        self.assertEqual(sysop(cwd, "topten", "--reset").returncode, 0)
        self.assertEqual(harness.read(os.path.join(cwd, "TopTen.Scr")), bytes(690))
        shutil.rmtree(cwd)

    def test_check_names_a_broken_file_of_each_kind(self):
        def cut_user_base(cwd):
            with open(os.path.join(cwd, "Quabbler.Usr"), "ab") as f:
                f.write(b"cut")

        def impossible_record(cwd):
            with open(os.path.join(cwd, "Quabbler.Usr"), "ab") as f:
                f.write(record("Minus Man", total=-40))

        def short_top_ten(cwd):
            with open(os.path.join(cwd, "TopTen.Scr"), "wb") as f:
                f.write(top_ten([("Ann Able", 900)])[:600])

        def top_ten_out_of_order(cwd):
            with open(os.path.join(cwd, "TopTen.Scr"), "wb") as f:
                f.write(top_ten([("Cy Cole", 300), ("Ann Able", 900)]))

        def unreadable_level_line(cwd):
            with open(os.path.join(cwd, "Quabbler.Lvs"), "ab") as f:
                f.write(b"7.Park\r\n")

        def missing_map(cwd):
            with open(os.path.join(cwd, "Quabbler.Lvs"), "ab") as f:
                f.write(b"8.Nowhere 6 7\r\n")

        def missing_screen(cwd):
            os.remove(os.path.join(cwd, "QW7.Ans"))

        cases = [
            (cut_user_base, b"Quabbler.Usr: 417 bytes is not a whole number of 138-byte records",
             b"truncate -s 414 Quabbler.Usr"),
            (impossible_record, b"Quabbler.Usr:4: record 4 (\"Minus Man\") holds total score -40",
             b"quabbler-sysop reset \"Minus Man\""),
            (short_top_ten, b"TopTen.Scr: 600 bytes, not 690", b"topten --reset"),
            (top_ten_out_of_order, b"TopTen.Scr:2: place 2 (900) stands above the score before it (300)",
             b"topten --reset"),
            (unreadable_level_line, b"Quabbler.Lvs:7: level 7: \"7.Park\" has 1 field(s), not 3",
             b"map-name required-progress awarded-progress"),
            (missing_map, b"Quabbler.Lvs:7: level 7: the map \"8.Nowhere\" does not exist", b"built-in group"),
            (missing_screen, b"QW7.Ans: missing", b"share/quabbler"),
        ]
        for breaks, problem, fix in cases:
            cwd = seeded_door_dir()
            breaks(cwd)
            checked = sysop(cwd, "check")
            self.assertEqual(checked.returncode, 1, breaks.__name__)
            self.assertIn(problem, checked.stdout, breaks.__name__)
            self.assertIn(b"    fix: ", checked.stdout)
            self.assertIn(fix, checked.stdout, breaks.__name__)
            self.assertIn(b"1 problem(s) found.", checked.stdout, breaks.__name__)
            # The same from another directory, naming the door directory.
            report = json.loads(sysop("/", "check", cwd, "--json").stdout)
            self.assertFalse(report["ok"])
            self.assertEqual(len(report["problems"]), 1, breaks.__name__)
            shutil.rmtree(cwd)

    def test_check_names_a_door_directory_the_doors_user_cannot_write(self):
        cwd = seeded_door_dir()
        os.chmod(cwd, 0o755)
        user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
        if user is None:
            os.chmod(cwd, 0o555)
        try:
            checked = sysop(cwd, "check", user=user)
        finally:
            os.chmod(cwd, 0o755)
        self.assertEqual(checked.returncode, 1, checked.stdout)
        self.assertIn(b".: the directory cannot be written: Permission denied", checked.stdout)
        self.assertIn(b"make the directory writable for the user the door runs as", checked.stdout)
        shutil.rmtree(cwd)

    def test_installed_beside_the_door(self):
        prefix = harness.install_build()
        self.addCleanup(shutil.rmtree, prefix, True)
        installed = os.path.join(prefix, "bin", "quabbler-sysop")
        self.assertTrue(os.access(installed, os.X_OK))
        door_dir = harness.door_dir(data=os.path.join(prefix, "share", "quabbler"))
        self.addCleanup(shutil.rmtree, door_dir, True)
        checked = subprocess.run([installed, "check", door_dir], capture_output=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout)

    def test_help_and_bad_input(self):
        helped = sysop("/", "--help")
        self.assertEqual(helped.returncode, 0)
        self.assertTrue(helped.stdout.startswith(b"Usage: quabbler-sysop"))
        for command in (b"list", b"show NAME", b"reset NAME", b"delete NAME", b"merge NAME", b"topten --reset",
                        b"bulletins", b"check [DIR]", b"--json"):
            self.assertIn(command, helped.stdout)
        # The man page renders cleanly and speaks of every command.
        page = os.path.join(harness.SOURCE, "docs", "man", "quabbler-sysop.8")
        if shutil.which("groff"):
            rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P", "-cbou", page],
                                      capture_output=True, timeout=60)
            self.assertEqual(rendered.stderr, b"")
            for words in (b"list", b"show NAME", b"reset NAME", b"delete NAME", b"merge NAME", b"topten --reset",
                          b"bulletins", b"check [DIR]", b"--json", b"EXIT STATUS"):
                self.assertIn(words, rendered.stdout.replace("\u2010".encode(), b"-"))
        cwd = seeded_door_dir()
        for args, error in ((["frobnicate"], b"unknown command \"frobnicate\""),
                            (["show"], b"\"show\" takes one caller's name"),
                            (["list", "--jsno"], b"unknown option \"--jsno\"")):
            done = sysop(cwd, *args)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn(b"quabbler-sysop: " + error, done.stderr)
        missing = sysop(cwd, "reset", "Ann Ables")
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"no caller named \"Ann Ables\" in Quabbler.Usr", missing.stderr)
        self.assertEqual(harness.user_records(cwd)[0]["TotalScore"], 900)
        # Names are found in any case, and shown as the record holds them.
        shown = sysop(cwd, "show", "ann able")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn(b"Name:              Ann Able\n", shown.stdout)
        shutil.rmtree(cwd)


if __name__ == "__main__":
    unittest.main()
