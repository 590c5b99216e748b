"""A league set up as three sysops would, with nothing but the two commands
and the binkd.conf they print: the coordinator's `league add-board` for a
member on a filebox and one on the BSO outbound, each member's `league join`
from the line add-board printed, and three real binkd on 127.0.0.1 started
on the printed configuration as it stands. Packets travel on binkd's own
sessions, and binkd's exec line runs `league event` on each side.

Then: each board's status (sent, acknowledged, the table's time), a
member refused (a forged packet in its name) that reads the refusal and
its reason in its own status, the names of callers in code page 437 and a
board's caller as the board's own ten shows them, on every league screen
and bulletin, and `league check` naming packets a session without a
password left in the non-secure inbound."""

import glob
import json
import os
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import harness
from harness import free_port
from sysop_tool import write_top_ten

SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
LEAGUE = "Quabbler League One"
UTF8 = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")


def run(args, check=True):
    result = subprocess.run(args, capture_output=True, text=True, timeout=60, env=UTF8)
    if check and result.returncode != 0:
        raise AssertionError("%s: %d\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result


def sysop(door, *args, check=True):
    return run([SYSOP, "--dir", door] + list(args), check=check)


def status(board):
    return json.loads(sysop(board.door, "league", "status", "--json").stdout)


def wait_until(what, condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("still not so after %.0f s: %s" % (timeout, what))
        time.sleep(0.05)


def binkd_conf(output):
    """The binkd.conf block a command printed: from its first line to the
    blank line that ends it."""
    lines = output.splitlines()
    first = next(i for i, line in enumerate(lines) if line.startswith("# binkd.conf of "))
    end = lines.index("", first)
    return "\n".join(lines[first:end]) + "\n"


class Board:
    def __init__(self, root, key, address, port):
        self.address, self.port = address, port
        self.home = os.path.join(root, key)
        self.door = os.path.join(self.home, "door")
        self.mail = os.path.join(self.home, "mail")
        os.makedirs(self.door)
        for leaf in os.listdir(harness.DATA):
            shutil.copy(os.path.join(harness.DATA, leaf), self.door)
        self.conf = os.path.join(self.home, "binkd.conf")
        self.server = None

    def write_conf(self, output):
        with open(self.conf, "w") as f:
            f.write(binkd_conf(output))

    def start(self):
        self.server = subprocess.Popen([BINKD, "-s", self.conf], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.home)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                if time.monotonic() > deadline:
                    raise AssertionError("binkd of %s does not listen" % self.address)
                time.sleep(0.05)

    def stop(self):
        if self.server is not None and self.server.poll() is None:
            self.server.kill()
            self.server.wait()

    def poll(self, address):
        subprocess.run([BINKD, "-p", "-P", address, self.conf], timeout=60, cwd=self.home,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def league_file(self, leaf):
        return harness.read(os.path.join(self.door, leaf))


def join_line(output, member):
    """The join line add-board printed, run on the member with its own
    door directory and mail directory."""
    line = next(l for l in output.splitlines() if l.startswith("quabbler-sysop --dir "))
    words = shlex.split(line)
    words[0] = SYSOP
    words[words.index("--dir") + 1] = member.door
    words[words.index("--mail") + 1] = member.mail
    return words


@unittest.skipUnless(os.path.exists(BINKD), "binkd is not installed")
class LeagueSetupTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quabbler-league-setup-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def test_three_boards_set_up_with_add_board_join_and_the_printed_binkd_conf(self):
        c = Board(self.root, "c", "777:1/1", free_port())
        a = Board(self.root, "a", "777:1/2", free_port())
        b = Board(self.root, "b", "777:1/3", free_port())
        first = sysop(c.door, "league", "add-board", a.address, "Second Board", "127.0.0.1:%d" % a.port,
                      "--league", LEAGUE, "--id", "QL1", "--address", c.address, "--board", "Coordinator Board",
                      "--mail", c.mail, "--host", "127.0.0.1:%d" % c.port).stdout
        second = sysop(c.door, "league", "add-board", b.address, "Kölner Brett", "127.0.0.1:%d" % b.port,
                       "--flow").stdout
        c.write_conf(second)  # the latest lists every member
        self.assertIn("exec ", binkd_conf(second))
        keys = {line.split("=", 1)[1] for line in harness.read(os.path.join(c.door, "League.Ini")).decode().split("\n")
                if line.startswith("Key=")}
        self.assertEqual(len(keys), 2)
        self.assertTrue(all(len(k) >= 32 for k in keys))
        for member, printed in ((a, first), (b, second)):
            joined = run(join_line(printed, member)).stdout
            self.assertIn("League.Ini written", joined)
            self.assertNotIn("fix:", joined)
            member.write_conf(joined)
        for board in (c, a, b):
            self.assertEqual(sysop(board.door, "league", "check").returncode, 0)
            board.start()
            self.addCleanup(board.stop)
        # A UTF-8 name is kept, shown and checked in code page 437.
        self.assertIn("Kölner Brett", sysop(b.door, "league", "check").stdout)
        self.assertIn(b"Name=K\xc3\xb6lner Brett", c.league_file("League.Ini"))

        with open(os.path.join(a.door, "Boards.Ini"), "w") as f:
            f.write("[Board DOVE]\r\nName=Dove's Nest\r\nSecret=dove-secret-0123456789\r\n")
        os.chmod(os.path.join(a.door, "Boards.Ini"), 0o600)  # the door reads none that others may
        write_top_ten(c.door, [(b"HOST", 50)])
        write_top_ten(a.door, [(b"[DOVE]BOB", 2300), (b"ANN", 10)])
        write_top_ten(b.door, [(b"M\x9aLLER J\x99RG", 4000)])

        # The members send; each one's session runs the coordinator's event,
        # which merges the snapshot and sends the table back.
        def tables_waiting(round):
            # Each event's tables handed over whole: the filebox holds one
            # per event, the BSO node's busy flag is gone. (binkd may hand
            # the third board its first table in that board's own session.)
            now = status(c)
            waiting = [w["packets"] for w in now["waiting"]]
            # Numbers start from the clock: each event's are above the last's.
            return ((now["last_sent"] or {}).get("sequence", 0) > max(hub_sent + [0]) and waiting[0] == round
                    and waiting[1] >= 1 and not glob.glob(os.path.join(c.mail, "outbound", "*.bsy")))

        hub_sent, sent = [], {}
        for round, member in enumerate((a, b), 1):
            sysop(member.door, "league", "send")
            sent[member.address] = status(member)["last_sent"]["sequence"]
            member.poll(c.address)
            wait_until("the coordinator's event sent its tables", lambda: tables_waiting(round))
            hub_sent.append(status(c)["last_sent"]["sequence"])
        self.assertEqual(len(set(hub_sent)), 2)
        members = {m["address"]: m for m in status(c)["members"]}
        self.assertEqual(members[a.address]["accepted"]["sequence"], sent[a.address])
        self.assertEqual(members[b.address]["accepted"]["sequence"], sent[b.address])
        self.assertIsNone(members[a.address]["refused"])
        for member in (a, b):
            member.poll(c.address)
            wait_until("%s tossed the table" % member.address,
                       lambda: (status(member)["acknowledged"] or {}).get("sequence") == sent[member.address])
            mine = status(member)
            self.assertIsNotNone(mine["as_of"])
            self.assertEqual(mine["last_sent"]["sequence"], sent[member.address])
            self.assertIsNone(mine["refused"])
            self.assertEqual([w["packets"] for w in mine["waiting"]], [0])

        want = [("M\u00dcLLER J\u00d6RG", "Kölner Brett", 4000), ("BOB (Dove's Nest)", "Second Board", 2300),
                ("HOST", "Coordinator Board", 50), ("ANN", "Second Board", 10)]
        for board in (c, a, b):
            shown = json.loads(sysop(board.door, "league", "show", "--json").stdout)
            self.assertEqual([(e["name"], e["board"], e["score"]) for e in shown["top"]], want, board.address)
            self.assertEqual([x["stale"] for x in shown["boards"]], [False, False, False])
            text = sysop(board.door, "league", "show").stdout
            self.assertIn("M\u00dcLLER J\u00d6RG", text)
            self.assertIn("Kölner Brett", text)
        for board in (a, b):
            bulletin = board.league_file("QW_League.Txt")
            self.assertIn(b"M\x9aLLER J\x99RG", bulletin)
            self.assertIn(b"K\x94lner Brett", bulletin)
            self.assertIn(b"BOB (Dove's Nest)", bulletin)
            self.assertNotIn(b"[DOVE]", bulletin)

        # The league's page on a member's call, with the table's time.
        door = harness.Door(["/PORT:0", "/F:Cat", "/L:Caller"], a.door)
        self.addCleanup(door.close)
        door.wait_for("Press Any Key...")
        door.key(b" ", settle=0.6)
        door.wait_for("Main Menu")
        door.key(b"h", settle=0.6)
        door.key(b"s", settle=0.8)
        door.wait_for("The best total scores")
        door.key(b" ", settle=0.8)
        page = door.wait_for("The table as of").text()
        self.assertIn("BOB (Dove's Nest)", page)
        self.assertIn("Kölner Brett", page)
        door.key(b" ", settle=0.6)
        door.key(b"e", settle=0.6)
        door.key(b"q", settle=0.6)
        door.wait_for("Returning you to your regularly scheduled BBS...")
        self.assertEqual(door.wait_exit(), 0)

        # A packet in the second board's name made with another key: the
        # coordinator refuses it, and its next table tells the member why.
        forger = os.path.join(self.root, "forger")
        os.makedirs(os.path.join(forger, "out"))
        with open(os.path.join(forger, "League.Ini"), "w") as f:
            f.write("[League]\nName=x\nId=QL1\nAddress=777:1/2\nBoard=Second Board\nCoordinator=777:1/1\n"
                    "Key=not-the-real-key-at-all\nInbound=%s\n[Board 777:1/1]\nOutbox=%s\n"
                    % (forger, os.path.join(forger, "out")))
        write_top_ten(forger, [(b"MALLORY", 999999)])
        sysop(forger, "league", "send")
        forged = os.listdir(os.path.join(forger, "out"))[0]
        shutil.copy(os.path.join(forger, "out", forged), os.path.join(c.mail, "in", "777-1-2-0-000000000009.qlp"))
        sysop(c.door, "league", "event")  # the hourly event
        refused = {m["address"]: m for m in status(c)["members"]}[a.address]["refused"]
        self.assertEqual(refused["reason"], "bad HMAC")
        waiting = {w["address"]: w for w in status(c)["waiting"]}
        self.assertEqual(waiting[a.address]["packets"], 1)
        self.assertIsNotNone(waiting[a.address]["oldest_seconds"])
        a.poll(c.address)
        wait_until("the refusal reached the member", lambda: status(a)["refused"] is not None)
        self.assertEqual(status(a)["refused"]["reason"], "bad HMAC")
        self.assertEqual(status(a)["acknowledged"]["sequence"], sent[a.address])
        text = sysop(a.door, "league", "status").stdout
        self.assertRegex(text, r"Last refused: +\S+: bad HMAC")
        self.assertRegex(text, r"Last acknowledged: +#%d accepted at " % sent[a.address])
        self.assertNotIn("MALLORY", sysop(c.door, "league", "show").stdout)

        # A session without a password leaves its packet in the non-secure
        # inbound; check says so, and what to do.
        shutil.copy(os.path.join(forger, "out", forged), os.path.join(b.mail, "in-insecure", forged))
        checked = sysop(b.door, "league", "check", check=False)
        self.assertEqual(checked.returncode, 1)
        self.assertIn("1 league packet(s) in the non-secure inbound", checked.stdout)
        self.assertIn("the same session password in both boards' binkd.conf", checked.stdout)


if __name__ == "__main__":
    unittest.main()
