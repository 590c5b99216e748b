"""Eight nodes of a board running the door at once in one directory.

Four nodes play level 1 through to its completion box with the keys of
maps/level1.walk; the other four meanwhile call again and again, logging on
under names of their own and under the names the players use, playing and
quitting a level and saving their options. When everything has ended:

- the user base is a whole number of valid 138-byte records, with every
  caller exactly once, however many nodes added the same caller at once;
- the top ten holds every completed level's total (no update lost);
- every log entry is its three lines, one log-on and one log-out per call;
- the score bulletins are whole.

QUABBLER_STRESS_ROUNDS (default 1) repeats the whole round in the same
directory, for a longer run by hand.
"""

import os
import re
import shutil
import struct
import threading
import time
import traceback
import unittest

import calls
import harness

ROUNDS = int(os.environ.get("QUABBLER_STRESS_ROUNDS", "1"))
WAIT = 30.0  # seconds for any one screen, however loaded the machine is

PLAYERS = ["Walker One", "Shared Alpha", "Walker Three", "Shared Beta"]
QUICK_NAMES = [["Quick One", "Shared Alpha"], ["Quick Two", "Shared Beta"],
               ["Quick Three", "Shared Alpha", "Shared Beta"], ["Quick Four", "Walker One"]]


def door_sys(path, node, name):
    lines = ["COM1:", "38400", "8", str(node), "Y", "Y", "Y", "Y", "Town", name] + ["x"] * 8 + ["30"]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp437") + b"\r\n")


class Node:
    """One board node: calls the door as callers in turn, on its own COM1."""

    def __init__(self, cwd, number):
        self.cwd = cwd
        self.number = number
        self.calls = []       # names, one per call made
        self.scores = {}      # name -> level score shown at each completion
        self.error = None

    def call(self, name):
        drop = os.path.join(self.cwd, "node%d.sys" % self.number)
        door_sys(drop, self.number, name)
        door = harness.Door(["/DROP:" + drop], self.cwd, caller=True)
        self.calls.append(name)
        return door

    @staticmethod
    def log_on(door):
        door.wait_for("Press Any Key...", side="remote", timeout=WAIT)
        door.key(b" ", side="remote", settle=0)
        door.wait_for("Main Menu", side="remote", timeout=WAIT)

    @staticmethod
    def leave(door):
        door.key(b"q", side="remote", settle=0)
        door.wait_for("Returning you to your regularly scheduled BBS...", side="remote", timeout=WAIT)
        code = door.wait_exit(timeout=WAIT)
        assert code == 0, "exit code %s" % code

    def play_level_one(self, name):
        door = self.call(name)
        try:
            self.log_on(door)
            screen = calls.win_level_1(door, side="remote", timeout=WAIT)
            self.scores.setdefault(name, []).append(int(re.search(r"Score: (\d+)", screen.row(22)).group(1)))
            calls.leave_the_box(door, side="remote", timeout=WAIT)
            self.leave(door)
        finally:
            door.close()

    def quick_call(self, name):
        door = self.call(name)
        try:
            self.log_on(door)
            calls.start_level(door, side="remote", timeout=WAIT)
            door.key(b"q", side="remote", settle=0)
            door.wait_for("Main Menu", side="remote", timeout=WAIT)
            calls.save_options(door, b"t", side="remote", timeout=WAIT)
            self.leave(door)
        finally:
            door.close()

    def run(self, work):
        try:
            work()
        except Exception:  # handed to the main thread, which fails the test
            self.error = "node %d: %s" % (self.number, traceback.format_exc())


class StressTest(unittest.TestCase):
    def test_eight_nodes_at_once(self):
        cwd = harness.door_dir()
        players = [Node(cwd, n + 1) for n in range(len(PLAYERS))]
        quick = [Node(cwd, len(PLAYERS) + n + 1) for n in range(len(QUICK_NAMES))]
        for _ in range(ROUNDS):
            done = threading.Event()

            def quick_calls(node, names):
                turn = 0
                while not done.is_set() or turn < len(names):
                    node.quick_call(names[turn % len(names)])
                    turn += 1

            threads = [threading.Thread(target=node.run, args=(lambda n=node, name=name: n.play_level_one(name),))
                       for node, name in zip(players, PLAYERS)]
            threads += [threading.Thread(target=node.run, args=(lambda n=node, names=names: quick_calls(n, names),))
                        for node, names in zip(quick, QUICK_NAMES)]
            for thread in threads:
                thread.start()
            for thread in threads[:len(PLAYERS)]:
                thread.join()
            done.set()
            for thread in threads:
                thread.join()
            errors = [node.error for node in players + quick if node.error]
            self.assertEqual(errors, [], "\n".join(errors))

        nodes = players + quick
        self.quick_nodes = quick
        callers = set(name for node in nodes for name in node.calls)
        self.check_user_base(cwd, callers)
        self.check_top_ten(cwd, players)
        self.check_log(cwd, nodes)
        self.check_bulletins(cwd)
        shutil.rmtree(cwd, ignore_errors=True)  # kept when a check fails

    def check_user_base(self, cwd, callers):
        records = harness.user_records(cwd)  # asserts whole 138-byte records
        names = [r["Name"] for r in records]
        self.assertEqual(sorted(names), sorted(callers), "every caller exactly once")
        levels = len([l for l in harness.read(os.path.join(cwd, "Quabbler.Lvs")).splitlines() if l.strip()])
        for r in records:
            self.assertIn(r["FirstOption"], (0, 1), r)
            self.assertIn(r["ShowMessages"], (0, 1), r)
            self.assertIn(r["LinePacing"], (0, 1), r)
            self.assertTrue(1 <= r["CurrentLevel"] <= levels, r)
            self.assertGreaterEqual(r["LevelsCompleted"], 0, r)
            self.assertGreaterEqual(r["TotalScore"], 0, r)

    def check_top_ten(self, cwd, players):
        data = harness.read(os.path.join(cwd, "TopTen.Scr"))
        self.assertEqual(len(data), 690)
        table = {}
        for i in range(10):
            entry = data[69 * i:69 * (i + 1)]
            name = entry[1:1 + entry[0]].decode("cp437")
            score = struct.unpack_from("<i", entry, 65)[0]
            if name:
                self.assertNotIn(name, table, "a caller twice in the top ten")
                table[name] = score
        scores = [struct.unpack_from("<i", data, 69 * i + 65)[0] for i in range(10)]
        self.assertEqual(scores, sorted(scores, reverse=True))
        for node in players:
            for name, runs in node.scores.items():
                if sum(runs) == 0:
                    continue  # a total of 0 never enters the table
                self.assertIn(name, table, "a completed level's total was lost")
                # A shared caller's record, changed by another node meanwhile,
                # keeps that change and gets this call's gains: no node's
                # save puts an older copy back, so every total is known.
                self.assertEqual(table[name], sum(runs), name)

    def check_log(self, cwd, nodes):
        entries = harness.log_entries(cwd)  # asserts three lines per entry
        messages = [m for _, m in entries]
        for node in nodes:
            for name in set(node.calls):
                count = node.calls.count(name)
                suffix = "%s  Node: %d" % (name, node.number)
                self.assertEqual(messages.count("User Logon: " + suffix), count, suffix)
                self.assertEqual(messages.count("Log Out   : " + suffix), count, suffix)
                # Every call plays one level: level 1, won by the players and
                # quit by the quick callers; a quick call under a player's
                # name that logs on after the player's win was saved plays
                # level 2.
                levels = ("1", "2") if node in self.quick_nodes and name in PLAYERS else ("1",)
                played = [m for m in messages
                          if any(m.startswith("Level Play: %s  Level: %s " % (suffix, level)) for level in levels)]
                self.assertEqual(len(played), count, suffix)
        # Besides: a save that found the caller's record changed by another
        # node says so, only ever for a caller of several nodes.
        shared = set(name for names in QUICK_NAMES for name in names) & set(PLAYERS)
        merged = [m for m in messages if m.startswith('User "') and m.endswith(
            '" was changed in the user base during the call: what the call earned since is added to it')]
        for message in merged:
            self.assertIn(message.split('"')[1], shared, message)
        self.assertEqual(len(messages) - len(merged), 3 * sum(len(node.calls) for node in nodes))
        for date, _ in entries:
            self.assertRegex(date, r"^\d\d/\d\d/\d{4}   \d\d:\d\d:\d\d$")

    def check_bulletins(self, cwd):
        text = harness.read(os.path.join(cwd, "QW_Scores.Txt"))
        template = harness.read(os.path.join(cwd, "QW18.Txt"))
        self.assertTrue(text.startswith(template))
        lines = text[len(template):].split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual([len(line) for line in lines[:-1]], [79] * 10)


if __name__ == "__main__":
    unittest.main()
