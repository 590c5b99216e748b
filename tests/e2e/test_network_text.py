"""What a network sends never reaches a screen or the log as a control, and
no caller shows as another board's caller: a /LOGIN name and a league name
holding the 8-bit CSI byte 9Bh, an inbound file's name that would forge a
log-on in Quabbler.Log, and a name that holds a board's name in
parentheses."""

import json
import os
import shutil
import unittest

import harness
import sysop_tool

SEPARATOR = b"-=" * 32 + b"-"
LEAGUE_INI = ("[League]\nName=Quabbler League One\nId=QL1\nAddress=777:1/{me}\nBoard=Board {me}\n"
              "Coordinator=777:1/1\nInbound={inbound}\n{links}")


class NetworkTextTest(harness.DoorTest):
    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.cwd, True)

    def type_line(self, door, text):
        door.key(text + b"\r", side="remote", settle=0.3)

    def sysop(self, cwd, *args):
        result = sysop_tool.run(cwd, *args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def test_a_log_in_name_with_the_csi_byte_reaches_no_screen_and_no_file(self):
        door = self.start(["/PORT:1", "/LOGIN"], caller=True, env={"QUABBLER_CHARSET": "cp437"})
        door.wait_for("Your name:", side="remote")
        self.type_line(door, b"Eve\x9b2J")
        door.wait_for("Choose a password", side="remote")
        self.type_line(door, b"pa55word!")
        self.type_line(door, b"pa55word!")
        door.to_main_menu(side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)
        # Not even echoed (the title's own art draws the glyph 9Bh, a cent sign).
        self.assertNotIn(b"Eve\x9b", bytes(door.remote.raw))
        self.assertIn(b'"Eve2J" is a new name.', bytes(door.remote.raw))
        self.assertEqual([r["Name"] for r in harness.user_records(self.cwd)], ["Eve2J"])
        for leaf in ("Quabbler.Log", "Quabbler.Pwd", "Quabbler.Usr"):
            self.assertNotIn(b"\x9b", harness.read(os.path.join(self.cwd, leaf)), leaf)

    def test_a_name_that_holds_a_boards_name_is_refused_and_never_shown_as_its_caller(self):
        door = self.start(["/PORT:1", "/LOGIN"], caller=True, env={"QUABBLER_CHARSET": "cp437"})
        door.wait_for("Your name:", side="remote")
        self.type_line(door, b"BOB (Dove's Nest BBS)")
        door.wait_for('A name cannot hold "(" or ")".', side="remote")
        door.hang_up_caller()
        door.wait_exit()
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "Quabbler.Pwd")))
        # A name the door kept before (a board's drop file gave it) shows
        # apart from the board's own caller on the table and the bulletin.
        with open(os.path.join(self.cwd, "Boards.Ini"), "w") as f:
            f.write("[Board DOVE]\nName=Dove's Nest BBS\n")
        os.chmod(os.path.join(self.cwd, "Boards.Ini"), 0o600)
        sysop_tool.write(self.cwd, "TopTen.Scr", sysop_tool.top_ten([("[DOVE]BOB", 900),
                                                                     ("BOB (Dove's Nest BBS)", 800)]))
        self.sysop(self.cwd, "bulletins")
        bulletin = harness.read(os.path.join(self.cwd, "QW_Scores.Txt"))
        self.assertEqual(bulletin.count(b"BOB (Dove's Nest BBS)"), 1, bulletin)
        self.assertIn(b"BOB <Dove's Nest BBS>", bulletin)

    def league(self, root):
        """A coordinator and one member board, each in a directory of its own."""
        inbound = os.path.join(root, "inbound")
        member = os.path.join(root, "member")
        os.makedirs(inbound)
        os.makedirs(member)
        key = "member-secret-0002-xyz"
        with open(os.path.join(self.cwd, "League.Ini"), "w") as f:
            f.write(LEAGUE_INI.format(me=1, inbound=inbound, links="[Board 777:1/2]\nName=Board 2\nKey=%s\n"
                                      "Outbox=%s\n" % (key, inbound)))
        with open(os.path.join(member, "League.Ini"), "w") as f:
            f.write(LEAGUE_INI.format(me=2, inbound=member, links="Key=%s\n[Board 777:1/1]\nOutbox=%s\n" % (
                key, inbound)))
        return inbound, member

    def test_a_league_name_with_the_csi_byte_never_goes_out(self):
        """A top ten kept before names lost 9Bh (an old table) sends none."""
        root = os.path.join(self.cwd, "boards")
        inbound, member = self.league(root)
        sysop_tool.write(member, "TopTen.Scr", sysop_tool.top_ten([("EVIL\x9b2J".encode("latin-1").decode("cp437"),
                                                                     500), ("FAIR", 400)]))
        self.sysop(member, "league", "send")
        tossed = json.loads(self.sysop(self.cwd, "league", "toss", "--json"))
        self.assertEqual((tossed["accepted"], tossed["refused"]), (1, 0), tossed)
        shown = json.loads(self.sysop(self.cwd, "league", "show", "--json"))
        # An old table's name goes as the table shows it, without the byte.
        self.assertEqual([entry["name"] for entry in shown["top"]], ["EVIL2J", "FAIR"])
        for leaf in ("League/League.Dat", "QW_League.Txt", "QW_League.Ans"):
            if os.path.exists(os.path.join(self.cwd, leaf)):
                self.assertNotIn(b"EVIL\x9b", harness.read(os.path.join(self.cwd, leaf)), leaf)

    def test_an_inbound_files_name_cannot_forge_a_log_entry(self):
        sysop_tool.write(self.cwd, "Quabbler.Usr", sysop_tool.record("ALICE"))
        root = os.path.join(self.cwd, "boards")
        inbound, _ = self.league(root)
        forged = b"x\r\n" + SEPARATOR + b"\r\nTue 5 Jan 2027\r\nUser Logon: ALICE  Node: 1\r\n\x1b[2J.qlp"
        with open(os.path.join(inbound.encode(), forged), "wb") as f:
            f.write(b"not a packet")
        toss = sysop_tool.run(self.cwd, "league", "toss")
        self.assertEqual(toss.returncode, 0, toss.stderr)
        self.assertIn(b"1 refused", toss.stdout)
        for byte in b"\r\x1b":
            self.assertNotIn(bytes([byte]), toss.stdout)
        messages = harness.log_messages(self.cwd)
        self.assertEqual([m for m in messages if m.startswith("User Logon:")], [], messages)
        listed = json.loads(self.sysop(self.cwd, "list", "--json"))
        self.assertEqual([(c["name"], c["logons_in_log"]) for c in listed], [("ALICE", 0)], listed)


if __name__ == "__main__":
    unittest.main()
