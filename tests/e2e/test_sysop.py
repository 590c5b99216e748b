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
import records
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

    def test_a_reset_whose_top_ten_cannot_be_changed_says_what_it_did(self):
        shim = os.environ.get("FAULT_SHIM")
        if not shim:
            self.skipTest("needs the fault shim (FAULT_SHIM) to make the directory read-only for root")
        cwd = seeded_door_dir()
        self.addCleanup(shutil.rmtree, cwd, True)
        table = harness.read(os.path.join(cwd, "TopTen.Scr"))
        for lock in ("UserBase.Lck", "TopTen.Lck"):  # as a board that has run has them
            open(os.path.join(cwd, lock), "wb").close()
        # The records are written in place; the table is replaced through a
        # new file, which a directory the tool may not write refuses.
        env = dict(os.environ, LD_PRELOAD=shim, QUABBLER_READONLY_DIR=cwd)
        if os.environ.get("QUABBLER_SANITIZE"):
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        done = subprocess.run([SYSOP, "reset", "Ann Able"], cwd=cwd, capture_output=True, timeout=60, env=env)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"\"Ann Able\" reset, but the top ten was not changed.\n")
        self.assertIn(b"TopTen.Scr could not be changed: Permission denied; the top ten still shows \"Ann Able\"",
                      done.stderr)
        self.assertEqual(harness.read(os.path.join(cwd, "TopTen.Scr")), table)
        self.assertEqual(harness.user_records(cwd)[0]["TotalScore"], 0)

    def test_a_top_ten_of_random_bytes_is_named_not_shown(self):
        cwd = seeded_door_dir()
        self.addCleanup(shutil.rmtree, cwd, True)
        garbage = bytes((0x9D + 113 * i) % 256 for i in range(100))
        with open(os.path.join(cwd, "TopTen.Scr"), "wb") as f:
            f.write(garbage)
        shown = sysop(cwd, "topten")
        self.assertEqual(shown.returncode, 1)
        self.assertEqual(shown.stdout, b"")
        self.assertIn(b"TopTen.Scr is not a top ten the door wrote (place 1: a name of 157 characters (at most 64))",
                      shown.stderr)
        # A new caller (nothing to post) sees ten empty places; the log
        # says why.
        door = harness.Door(["/PORT:0", "/F:Dee", "/L:Dunn"], cwd)
        self.addCleanup(door.close)
        door.to_main_menu()
        door.key(b"h", settle=0)
        door.key(b"s", settle=0)
        screen = door.wait_for("10           0", timeout=30)
        for row in range(10, 20):
            self.assertRegex(screen.row(row), r"^(\d| )\d +0 +$")
        door.key(b" ", settle=0)
        door.wait_for("Y Your statistics", timeout=30)
        door.key(b"q", settle=0.5)
        door.wait_for("Main Menu", timeout=30)
        self.assertEqual(door.quit_from_main_menu(side="local"), 0)
        self.assertIn('ERROR: "TopTen.Scr" is not a top ten this door wrote (place 1: a name of 157 characters '
                      '(at most 64)): shown as empty', harness.log_messages(cwd))
        # A caller with a total to post starts a new table; the old one is
        # kept beside it.
        door = harness.Door(["/PORT:0", "/F:Cy", "/L:Cole"], cwd)
        self.addCleanup(door.close)
        door.to_main_menu()
        self.assertEqual(door.quit_from_main_menu(side="local"), 0)
        self.assertEqual(harness.read(os.path.join(cwd, "TopTen.Bad")), garbage)
        self.assertEqual([(n, s) for n, s in records.top_ten(cwd) if n], [("Cy Cole", 300)])
        self.assertEqual(sysop(cwd, "topten").returncode, 0)

    @unittest.skipUnless(os.geteuid() == 0, "the tool run as root becomes the directory's owner only when root runs it")
    def test_run_as_root_the_tool_keeps_the_doors_files_the_doors(self):
        user = pwd.getpwnam("nobody")
        cwd = seeded_door_dir()
        self.addCleanup(shutil.rmtree, cwd, True)
        os.chmod(cwd, 0o755)
        for name in [""] + os.listdir(cwd):
            os.chown(os.path.join(cwd, name), user.pw_uid, user.pw_gid)
        done = subprocess.run([SYSOP, "password", "Ann Able"], cwd=cwd, input=b"let-me-in-99\n",
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sysop(cwd, "reset", "Cy Cole").returncode, 0)
        for name in ("Quabbler.Pwd", "Password.Lck", "TopTen.Scr", "UserBase.Lck", "TopTen.Lck"):
            st = os.stat(os.path.join(cwd, name))
            self.assertEqual(st.st_uid, user.pw_uid, name)
        self.assertEqual(os.stat(os.path.join(cwd, "Quabbler.Pwd")).st_mode & 0o777, 0o600)
        checked = sysop(cwd, "check")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        # A file left by root before (an editor, an older tool) is named
        # with the user who cannot write it.
        os.chown(os.path.join(cwd, "Quabbler.Pwd"), 0, 0)
        checked = sysop(cwd, "check")
        self.assertEqual(checked.returncode, 1)
        self.assertIn(b"Quabbler.Pwd: the door's user (nobody) cannot open it for writing: Permission denied "
                      b"(owned by root, mode 0600)", checked.stdout)
        # Another user is refused a change, with the reason; a look is not.
        other = pwd.getpwnam("daemon")
        refused = sysop(cwd, "reset", "Ann Able", user=other)
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"the door directory belongs to nobody, the user the door runs as: run the tool as nobody",
                      refused.stderr)
        self.assertEqual(sysop(cwd, "list", user=other).returncode, 0)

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
