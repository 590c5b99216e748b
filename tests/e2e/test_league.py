"""A league of three boards on one machine, carried by real mailers: each
board is a door directory with its own League.Ini and its own binkd on
127.0.0.1 (its own port, a session password per link, the secure and the
non-secure inbound apart). Callers complete a level on each board through
the real program; the boards' packets travel through binkd's filebox and
BSO outbound; every board ends with the same league ten.

Beside it: forged and replayed packets, a non-password session, a wrong
session password, a board gone stale, and a toss killed with SIGKILL at
random moments."""

import glob
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import calls
import harness
import records
from harness import free_port
from sysop_tool import write_top_ten

SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
FAKETIME = shutil.which("faketime")

LEAGUE = "Quabbler League One"
KEYS = {"777:1/2": "second-board-secret-2027", "777:1/3": "third-board-secret-20270"}
SESSION = {"777:1/2": "pwSecond", "777:1/3": "pwThird"}


def sysop(door, *args, env_prefix=(), check=True):
    result = subprocess.run(list(env_prefix) + [SYSOP, "--dir", door] + list(args), capture_output=True,
                            text=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError("quabbler-sysop %s: %d\n%s%s" % (" ".join(args), result.returncode, result.stdout,
                                                           result.stderr))
    return result


def show(door, env_prefix=()):
    return json.loads(sysop(door, "league", "show", "--json", env_prefix=env_prefix).stdout)


def log_text(door):
    path = os.path.join(door, "Quabbler.Log")
    return harness.read(path).decode("cp437") if os.path.exists(path) else ""


def qlp_files(directory):
    return sorted(glob.glob(os.path.join(directory, "*.qlp")))


class Board:
    """A door directory with its mailer's directories and binkd config."""

    def __init__(self, root, key, address, name):
        self.address, self.name = address, name
        self.home = os.path.join(root, key)
        self.door = os.path.join(self.home, "door")
        self.secure = os.path.join(self.home, "in-secure")
        self.insecure = os.path.join(self.home, "in-insecure")
        self.outbound = os.path.join(self.home, "outbound")
        for path in (self.door, self.secure, self.insecure, self.outbound, os.path.join(self.home, "temp")):
            os.makedirs(path)
        for leaf in os.listdir(harness.DATA):
            shutil.copy(os.path.join(harness.DATA, leaf), self.door)
        self.port = free_port()
        self.nodes = []
        self.server = None

    def box(self, to):
        path = os.path.join(self.home, "box-to-" + to.split("/")[1])
        os.makedirs(path, exist_ok=True)
        return path

    def league_ini(self, coordinator, key, links, expire=14):
        lines = ["[League]", "Name=%s     ; shown to callers" % LEAGUE, "Id=QL1", "Address=" + self.address,
                 "Board=" + self.name, "Coordinator=" + coordinator, "Key=" + key, "Inbound=" + self.secure,
                 "ExpireDays=%d" % expire]
        for address, values in links:
            lines.append("[Board %s]" % address)
            lines += ["%s=%s" % pair for pair in values]
        with open(os.path.join(self.door, "League.Ini"), "w") as f:
            f.write("\r\n".join(lines) + "\r\n")

    def binkd_conf(self, path=None, address=None, nodes=None, port=None):
        conf = path or os.path.join(self.home, "binkd.conf")
        text = """domain fidonet {out} 777
address {address}@fidonet
sysname "{name}"
location "Test"
sysop "Sysop"
nodeinfo 115200,TCP,BINKP
iport {port}
bindaddr 127.0.0.1
inbound {secure}
inbound-nonsecure {insecure}
temp-inbound {temp}
log {log}
loglevel 5
conlog 0
try 1
hold 1
rescan-delay 1
""".format(out=self.outbound, address=address or self.address, name=self.name, port=port or self.port,
           secure=self.secure, insecure=self.insecure, temp=os.path.join(self.home, "temp"),
           log=conf + ".log")
        for node in (self.nodes if nodes is None else nodes):
            text += "node %s\n" % node
        with open(conf, "w") as f:
            f.write(text)
        return conf

    def start_server(self):
        self.server = subprocess.Popen([BINKD, "-s", self.binkd_conf()], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.home)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError("binkd of %s does not listen" % self.address)

    def stop_server(self):
        if self.server is not None and self.server.poll() is None:
            self.server.kill()
            self.server.wait()

    def poll(self, *addresses, conf=None):
        args = [BINKD, "-p"]
        for address in addresses:
            args += ["-P", address]
        subprocess.run(args + [conf or self.binkd_conf()], timeout=60, cwd=self.home,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


SHIM = os.environ.get("FAULT_SHIM")


def shimmed(**variables):
    """The environment that preloads the fault shim with these variables."""
    env = dict(os.environ, LD_PRELOAD=SHIM, **variables)
    if os.environ.get("QUABBLER_SANITIZE"):
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def one_caller_each(n):
    """Member n's two snapshots: its one caller, at two scores."""
    return [[("P%d" % n, n * 10)], [("P%d" % n, n * 13)]]


def small_star(root, members, snapshots=one_caller_each):
    """A coordinator whose members drop their packets in its inbound: member
    n has sent the top tens of snapshots(n), in turn. (coordinator, inbound,
    member doors)"""
    coordinator, inbound = os.path.join(root, "coordinator"), os.path.join(root, "inbound")
    os.makedirs(coordinator)
    os.makedirs(inbound)
    for leaf in ("QW20.Ans", "QW20.Txt"):
        shutil.copy(os.path.join(harness.DATA, leaf), coordinator)
    write_top_ten(coordinator, [("HOST", 77)])
    ini = ["[League]", "Name=" + LEAGUE, "Id=QL1", "Address=777:1/1", "Board=Hub", "Coordinator=777:1/1",
           "Inbound=" + inbound, "ExpireDays=14"]
    doors = []
    for n in range(2, members + 2):
        key = "member-secret-%04d-xyz" % n
        ini += ["[Board 777:1/%d]" % n, "Name=Board %d" % n, "Key=" + key, "Outbox=" + inbound]
        member = os.path.join(root, "m%d" % n)
        os.makedirs(member)
        with open(os.path.join(member, "League.Ini"), "w") as f:
            f.write("[League]\nName=%s\nId=QL1\nAddress=777:1/%d\nBoard=Board %d\nCoordinator=777:1/1\n"
                    "Key=%s\nInbound=%s\n[Board 777:1/1]\nOutbox=%s\n" % (LEAGUE, n, n, key, member, inbound))
        for entries in snapshots(n):
            write_top_ten(member, entries)
            sysop(member, "league", "send")
        doors.append(member)
    with open(os.path.join(coordinator, "League.Ini"), "w") as f:
        f.write("\n".join(ini) + "\n")
    return coordinator, inbound, doors


def tossed_lines(door):
    return sum(int(n) for n in re.findall(r"League: Tossed (\d+) packet", log_text(door)))


def wait_next_second(since):
    """Until the wall clock's second is past `since` (the sequence numbers
    start from it), with a margin for time(2), which reads a coarser clock."""
    while time.time() < int(since) + 1.05:
        time.sleep(0.02)


def real_call(board, first, last, outcome):
    """A caller completes level 1 at the local console, looks at the top ten
    and the league's page, and quits."""
    door = harness.Door(["/PORT:0", "/F:" + first, "/L:" + last], board.door)
    try:
        door.wait_for("Press Any Key...")
        door.key(b" ", settle=0.6)
        door.wait_for("Main Menu")
        calls.win_level_1(door, settle=1.0)
        calls.leave_the_box(door, settle=0.8)
        door.key(b"h", settle=0.6)
        door.key(b"s", settle=0.8)
        door.wait_for("The best total scores")
        door.key(b" ", settle=0.8)
        outcome["league page"] = door.wait_for("L E A G U E").text()
        door.key(b" ", settle=0.6)
        door.key(b"e", settle=0.6)
        door.key(b"q", settle=0.6)
        door.wait_for("Returning you to your regularly scheduled BBS...")
        outcome["exit"] = door.wait_exit()
    except Exception as error:  # reported by the test's own thread
        outcome["error"] = error
    finally:
        door.close()


def expected_top(boards):
    """The league ten from the boards' own tables: score first, then the
    board's address, then the place."""
    entries = []
    for board in boards:
        for place, (name, score) in enumerate(records.top_ten(board.door)):
            if name:
                entries.append((-score, board.address, place, name, board.name))
    entries.sort()
    return [{"name": n, "board": b, "address": a, "score": -s} for s, a, _, n, b in entries[:10]]


@unittest.skipUnless(os.path.exists(BINKD), "binkd is not installed")
class LeagueTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quabbler-league-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def make_boards(self):
        c = Board(self.root, "c", "777:1/1", "Coordinator Board")
        a = Board(self.root, "a", "777:1/2", "Second Board")
        b = Board(self.root, "b", "777:1/3", "Third Board")
        # The coordinator reaches the second board through a filebox, the
        # third through the BSO outbound; the members the other way round.
        c.league_ini("777:1/1", "", [
            ("777:1/2", [("Name", a.name), ("Key", KEYS[a.address]), ("Outbox", c.box(a.address))]),
            ("777:1/3", [("Name", b.name), ("Key", KEYS[b.address]), ("Flow", c.outbound)])])
        a.league_ini("777:1/1", KEYS[a.address], [("777:1/1", [("Outbox", a.box(c.address))])])
        b.league_ini("777:1/1", KEYS[b.address], [("777:1/1", [("Flow", b.outbound)])])
        c.nodes = ["%s@fidonet 127.0.0.1:%d %s - %s" % (a.address, a.port, SESSION[a.address], c.box(a.address)),
                   "%s@fidonet 127.0.0.1:%d %s" % (b.address, b.port, SESSION[b.address])]
        a.nodes = ["%s@fidonet 127.0.0.1:%d %s - %s" % (c.address, c.port, SESSION[a.address], a.box(c.address))]
        b.nodes = ["%s@fidonet 127.0.0.1:%d %s" % (c.address, c.port, SESSION[b.address])]
        for board in (c, a, b):
            board.start_server()
            self.addCleanup(board.stop_server)
        return c, a, b

    def test_three_boards_share_one_league_ten(self):
        c, a, b = self.make_boards()
        # Callers of earlier calls; two boards have a "BOB" each.
        write_top_ten(c.door, [("BOB", 2100), ("CAROL", 40)])
        write_top_ten(a.door, [("BOB", 2300), ("ALICE", 1200)])
        write_top_ten(b.door, [("DAVE", 5000), ("ERIN", 30)])
        self.assertEqual(sysop(c.door, "league", "check").returncode, 0)
        # The door's whole check takes the league in when the board has one.
        self.assertIn("Inbound %s: exists, writable" % c.secure, sysop(c.door, "check").stdout)

        outcomes = {board.address: {} for board in (c, a, b)}
        calls = [threading.Thread(target=real_call, args=(board, first, "Player", outcomes[board.address]))
                 for board, first in ((c, "Cat"), (a, "Ann"), (b, "Ben"))]
        for call in calls:
            call.start()
        for call in calls:
            call.join(120)
        for address, outcome in outcomes.items():
            self.assertNotIn("error", outcome, "%s: %r" % (address, outcome.get("error")))
            self.assertEqual(outcome["exit"], 0, address)
        # The coordinator's own caller is on its league page at once.
        self.assertRegex(outcomes[c.address]["league page"], r"CAT PLAYER +Coordinator Board")
        self.assertIn(LEAGUE, outcomes[a.address]["league page"])

        # Each call changed its board's top ten: the door handed a packet
        # to the mailer as it ended (a filebox, a .flo naming it).
        door_packets = qlp_files(a.box(c.address))
        self.assertEqual(len(door_packets), 1, door_packets)
        first_packet = harness.read(door_packets[0])
        flow = harness.read(os.path.join(b.outbound, "00010001.flo")).decode().split()
        self.assertEqual(len(flow), 1)
        self.assertTrue(flow[0].startswith("^" + b.door), flow)

        for member in (a, b):
            sysop(member.door, "league", "send")
            member.poll(c.address)
        self.assertEqual(len(qlp_files(c.secure)), 4, os.listdir(c.secure))
        self.assertEqual(os.listdir(a.box(c.address)), [])
        self.assertEqual(json.loads(sysop(c.door, "league", "toss", "--json").stdout),
                         {"accepted": 4, "already_merged": 0, "refused": 0})
        self.assertEqual(qlp_files(c.secure), [])
        sysop(c.door, "league", "send")
        c.poll(a.address, b.address)
        for member in (a, b):
            self.assertEqual(len(qlp_files(member.secure)), 2)  # the door's table and the sysop's
            sysop(member.door, "league", "toss")

        want = expected_top((c, a, b))
        shown = {board.address: show(board.door) for board in (c, a, b)}
        for address, league in shown.items():
            self.assertEqual(league["league"], LEAGUE)
            self.assertEqual(league["id"], "QL1")
            self.assertEqual(league["top"], want, address)
            self.assertEqual([(x["address"], x["name"], x["stale"]) for x in league["boards"]],
                             [(c.address, c.name, False), (a.address, a.name, False), (b.address, b.name, False)])
        self.assertEqual({e["board"] for e in want}, {c.name, a.name, b.name})
        self.assertEqual({e["board"] for e in want if e["name"] == "BOB"}, {c.name, a.name})
        for name in ("CAT PLAYER", "ANN PLAYER", "BEN PLAYER"):
            self.assertIn(name, [e["name"] for e in want])
        # The members' bulletins carry the ten with each caller's board.
        bulletin = harness.read(os.path.join(a.door, "QW_League.Txt")).decode("cp437")
        self.assertIn(LEAGUE, bulletin)
        self.assertRegex(bulletin, r" 1 +5000 DAVE +Third Board")
        self.assertIn("\x1b[41m 1 ", harness.read(os.path.join(a.door, "QW_League.Ans")).decode("cp437"))

        # A forged packet (the second board's address, a wrong key) and a
        # replay of the second board's first packet change nothing.
        forger = os.path.join(self.root, "forger")
        os.makedirs(forger)
        write_top_ten(forger, [("MALLORY", 999999)])
        with open(os.path.join(forger, "League.Ini"), "w") as f:
            f.write("[League]\nName=x\nId=QL1\nAddress=777:1/2\nBoard=Second Board\nCoordinator=777:1/1\n"
                    "Key=not-the-real-key-at-all\nInbound=%s\nExpireDays=14\n[Board 777:1/1]\nOutbox=%s\n"
                    % (forger, os.path.join(forger, "out")))
        sysop(forger, "league", "send")
        shutil.copy(qlp_files(os.path.join(forger, "out"))[0], os.path.join(c.secure, "777-1-2-0-000000000003.qlp"))
        with open(os.path.join(c.secure, "777-1-2-0-000000000001.qlp"), "wb") as f:
            f.write(first_packet)
        before = show(c.door)
        self.assertEqual(json.loads(sysop(c.door, "league", "toss", "--json").stdout),
                         {"accepted": 0, "already_merged": 0, "refused": 2})
        self.assertEqual(show(c.door)["top"], before["top"])
        log = log_text(c.door)
        # Numbers start from the clock: the replay's is its first packet's,
        # below the second's, which the coordinator accepted last.
        replayed = re.search(r'League: Refused "%s/777-1-2-0-0+1\.qlp" from 777:1/2: old sequence number (\d+) '
                             r'\(last accepted (\d+)\)' % re.escape(c.secure), log)
        self.assertIsNotNone(replayed, log)
        self.assertEqual(int(replayed.group(1)), int(re.search(r"-(\d+)\.qlp$", door_packets[0]).group(1)))
        self.assertLess(int(replayed.group(1)), int(replayed.group(2)))
        self.assertRegex(log, r'League: Refused "%s/777-1-2-0-0+3\.qlp" from 777:1/2: bad HMAC' % re.escape(c.secure))
        self.assertEqual(len(os.listdir(os.path.join(c.door, "League", "Bad"))), 2)

        # A file through a session without a password lands in the
        # non-secure inbound, where the toss never looks.
        rogue_box = os.path.join(self.root, "rogue-box")
        os.makedirs(rogue_box)
        bad = os.path.join(c.door, "League", "Bad")
        shutil.copy(os.path.join(bad, "777-1-2-0-000000000003.qlp"), os.path.join(rogue_box, "777-1-9-0-000000000001.qlp"))
        rogue = c.binkd_conf(os.path.join(self.root, "rogue.conf"), address="777:1/9", port=free_port(),
                             nodes=["%s@fidonet 127.0.0.1:%d - - %s" % (c.address, c.port, rogue_box)])
        c.poll(c.address, conf=rogue)
        self.assertEqual(os.listdir(rogue_box), [])
        self.assertEqual(len(qlp_files(c.insecure)), 1, os.listdir(c.insecure))
        self.assertEqual(json.loads(sysop(c.door, "league", "toss", "--json").stdout),
                         {"accepted": 0, "already_merged": 0, "refused": 0})
        self.assertEqual(len(qlp_files(c.insecure)), 1)

        # A wrong session password carries nothing.
        shutil.copy(os.path.join(bad, "777-1-2-0-000000000001.qlp"), os.path.join(rogue_box, "777-1-2-0-000000000009.qlp"))
        liar = c.binkd_conf(os.path.join(self.root, "liar.conf"), address="777:1/2", port=free_port(),
                            nodes=["%s@fidonet 127.0.0.1:%d wrongPassword - %s" % (c.address, c.port, rogue_box)])
        c.poll(c.address, conf=liar)
        self.assertEqual(os.listdir(rogue_box), ["777-1-2-0-000000000009.qlp"])
        self.assertEqual(qlp_files(c.secure), [])
        self.assertEqual(len(qlp_files(c.insecure)), 1)

        # A board not heard from for longer than ExpireDays leaves the ten,
        # still listed, marked stale.
        if FAKETIME and not os.environ.get("QUABBLER_SANITIZE"):
            later = show(c.door, env_prefix=[FAKETIME, "-f", "+15d"])
            self.assertEqual([x["stale"] for x in later["boards"]], [False, True, True])
            self.assertEqual(later["top"], [e for e in want if e["address"] == c.address])

    def test_a_send_that_cannot_be_done_costs_the_call_nothing(self):
        board = Board(self.root, "m", "777:1/2", "Second Board")
        blocked = os.path.join(self.root, "not-a-directory")
        with open(blocked, "w") as f:
            f.write("a file where the filebox should be")
        board.league_ini("777:1/1", KEYS[board.address], [("777:1/1", [("Outbox", blocked)])])
        # A top ten never sent: the call's end sends it, and cannot.
        write_top_ten(board.door, [("BOB", 10)])
        door = harness.Door(["/PORT:0", "/F:Ann", "/L:Player"], board.door)
        self.addCleanup(door.close)
        door.wait_for("Press Any Key...")
        door.key(b" ", settle=0.6)
        door.wait_for("Main Menu")
        door.key(b"q", settle=0.6)
        door.wait_for("Returning you to your regularly scheduled BBS...")
        self.assertEqual(door.wait_exit(), 0)
        self.assertRegex(log_text(board.door), r"League: Not sent: 777:1/1: .*not-a-directory")
        self.assertEqual(os.listdir(os.path.join(board.door, "League", "Out")), [])

    def test_toss_killed_at_random_moments_converges(self):
        members = 150
        coordinator, inbound, _ = small_star(self.root, members, lambda n: [
            [("P%d" % n, n * 10), ("Q%d" % n, n)], [("P%d" % n, n * 13), ("Q%d" % n, n)]])
        pristine = os.path.join(self.root, "pristine")
        shutil.copytree(inbound, pristine)

        def tossed_view():
            league = show(coordinator)
            return league["top"], [(x["address"], x["last_seen"], x["callers"]) for x in league["boards"][1:]]

        # The table an uninterrupted toss makes.
        started = time.monotonic()
        sysop(coordinator, "league", "toss")
        duration = time.monotonic() - started
        reference = tossed_view()
        self.assertEqual(reference[0][0], {"name": "P%d" % (members + 1), "board": "Board %d" % (members + 1),
                                           "address": "777:1/%d" % (members + 1), "score": (members + 1) * 13})
        shutil.rmtree(os.path.join(coordinator, "League"))
        os.remove(os.path.join(coordinator, "Quabbler.Log"))
        shutil.rmtree(inbound)
        shutil.copytree(pristine, inbound)

        seed = int(os.environ.get("QUABBLER_LEAGUE_SEED", random.randrange(1 << 30)))
        print("league kill seed", seed)
        chance = random.Random(seed)
        for _ in range(10):
            toss = subprocess.Popen([SYSOP, "--dir", coordinator, "league", "toss"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            time.sleep(chance.uniform(0, duration))
            toss.send_signal(signal.SIGKILL)
            toss.wait()
            # Whatever the moment: the state reads, the bulletin is whole,
            # nothing was refused, no packet is cut.
            if os.path.exists(os.path.join(coordinator, "League", "League.Dat")):
                show(coordinator)
            bulletin = os.path.join(coordinator, "QW_League.Txt")
            if os.path.exists(bulletin):
                template = harness.read(os.path.join(harness.DATA, "QW20.Txt"))
                # The template, the league's name and a blank line, the
                # heading and its rule, and the ten rows.
                self.assertEqual(harness.read(bulletin).count(b"\r\n"), template.count(b"\r\n") + 14)
            self.assertEqual(os.listdir(os.path.join(coordinator, "League", "Bad"))
                             if os.path.isdir(os.path.join(coordinator, "League", "Bad")) else [], [])
            for path in qlp_files(inbound):
                self.assertEqual(harness.read(path),
                                 harness.read(os.path.join(pristine, os.path.basename(path))))
        sysop(coordinator, "league", "toss")
        self.assertEqual(qlp_files(inbound), [])
        self.assertEqual(tossed_view(), reference, "seed %d" % seed)
        self.assertNotIn("Refused", log_text(coordinator))


    @unittest.skipUnless(SHIM, "the fault shim is not built")
    def test_a_toss_killed_at_each_file_operation_is_finished_by_the_next(self):
        coordinator, inbound, _ = small_star(self.root, 3)
        pristine = os.path.join(self.root, "pristine")
        shutil.copytree(inbound, pristine)
        ops_log = os.path.join(self.root, "ops")
        subprocess.run([SYSOP, "--dir", coordinator, "league", "toss"], env=shimmed(QUABBLER_FILE_OPS=ops_log),
                       check=True, capture_output=True, timeout=60)
        league = show(coordinator)
        reference = league["top"], [(x["address"], x["callers"]) for x in league["boards"]]
        with open(ops_log) as f:
            points = [line.split()[0] + ":" + line.split()[1] for line in f]
        self.assertGreater(len([p for p in points if p.startswith("unlink")]), 5, points)
        for point in points:
            for when in ("", ":after"):
                shutil.rmtree(os.path.join(coordinator, "League"))
                for leaf in ("Quabbler.Log", "QW_League.Ans", "QW_League.Txt"):
                    if os.path.exists(os.path.join(coordinator, leaf)):
                        os.remove(os.path.join(coordinator, leaf))
                shutil.rmtree(inbound)
                shutil.copytree(pristine, inbound)
                killed = subprocess.run([SYSOP, "--dir", coordinator, "league", "toss"],
                                        env=shimmed(QUABBLER_KILL_AT=point + when), capture_output=True, timeout=60)
                self.assertEqual(killed.returncode, -signal.SIGKILL, point + when)
                sysop(coordinator, "league", "toss")
                label = "killed at %s%s" % (point, when)
                self.assertEqual(qlp_files(inbound), [], label)
                self.assertEqual(os.listdir(os.path.join(coordinator, "League", "Bad")), [], label)
                self.assertNotIn("Refused", log_text(coordinator), label)
                self.assertEqual(tossed_lines(coordinator), 6, label)
                league = show(coordinator)
                self.assertEqual((league["top"], [(x["address"], x["callers"]) for x in league["boards"]]),
                                 reference, label)
                self.assertEqual([leaf for leaf in os.listdir(coordinator) if leaf.endswith(".tmp")], [], label)

    def test_a_lost_or_restored_league_dat_locks_nobody_out(self):
        coordinator, inbound, (member,) = small_star(self.root, 1)
        sysop(coordinator, "league", "toss")
        # The coordinator's tables reach the member through its inbound (its
        # own door directory).
        member_in = member
        ini = harness.read(os.path.join(coordinator, "League.Ini")).decode()
        with open(os.path.join(coordinator, "League.Ini"), "w") as f:
            f.write(ini.replace("Outbox=" + inbound, "Outbox=" + member_in))
        member_state = os.path.join(member, "League", "League.Dat")
        hub_state = os.path.join(coordinator, "League", "League.Dat")
        member_backup, hub_backup = harness.read(member_state), harness.read(hub_state)
        sysop(coordinator, "league", "send")
        sysop(member, "league", "toss")
        for score in (500, 600):
            write_top_ten(member, [("P2", score)])
            sysop(member, "league", "send")
        sysop(coordinator, "league", "toss")
        sysop(coordinator, "league", "send")
        sysop(member, "league", "toss")
        started = time.time()

        def member_sends(score):
            write_top_ten(member, [("P2", score)])
            sysop(member, "league", "send")
            self.assertEqual(json.loads(sysop(coordinator, "league", "toss", "--json").stdout)["accepted"], 1,
                             log_text(coordinator))
            self.assertEqual(show(coordinator)["top"][0]["score"], score)

        def hub_sends():
            sysop(coordinator, "league", "send")
            self.assertEqual(json.loads(sysop(member, "league", "toss", "--json").stdout)["accepted"], 1)

        # Restored from the backup, then lost: the next packets of each are
        # accepted, by the coordinator and by the member.
        wait_next_second(started)
        with open(member_state, "wb") as f:
            f.write(member_backup)
        member_sends(700)
        # Numbers grow a million a second: a state lost within the second
        # of its last send is the one case that must wait for the clock.
        wait_next_second(time.time())
        os.remove(member_state)
        member_sends(800)
        with open(hub_state, "wb") as f:
            f.write(hub_backup)
        hub_sends()
        wait_next_second(time.time())
        os.remove(hub_state)
        member_sends(900)
        hub_sends()
        for door in (coordinator, member):
            self.assertNotIn("Refused", log_text(door))
        self.assertEqual(show(member)["top"][0]["score"], 900)

    def test_a_killed_send_leaves_no_busy_link_and_its_snapshot_goes_next(self):
        c = Board(self.root, "c", "777:1/1", "Coordinator Board")
        b = Board(self.root, "b", "777:1/3", "Third Board")
        c.league_ini("777:1/1", "", [("777:1/3", [("Name", b.name), ("Key", KEYS[b.address]), ("Flow", c.outbound)])])
        b.league_ini("777:1/1", KEYS[b.address], [("777:1/1", [("Flow", b.outbound)])])
        c.nodes = ["%s@fidonet 127.0.0.1:%d %s" % (b.address, b.port, SESSION[b.address])]
        b.nodes = ["%s@fidonet 127.0.0.1:%d %s" % (c.address, c.port, SESSION[b.address])]
        c.start_server()
        self.addCleanup(c.stop_server)
        flow, busy = os.path.join(b.outbound, "00010001.flo"), os.path.join(b.outbound, "00010001.bsy")
        # A call's end sends the new top ten; the door is killed as it writes
        # the node's flow file, holding the node's busy flag.
        write_top_ten(b.door, [("BOB", 10)])
        for killed in (True, False):
            env = shimmed(QUABBLER_KILL_ON="write:.00010001.flo.*.tmp:1") if killed else None
            door = harness.Door(["/PORT:0", "/F:Ann", "/L:Player"], b.door, env=env)
            self.addCleanup(door.close)
            door.wait_for("Press Any Key...")
            door.key(b" ", settle=0.6)
            door.wait_for("Main Menu")
            door.key(b"q", settle=0.6)
            if killed:
                self.assertNotEqual(door.wait_exit(), 0)
                self.assertTrue(os.path.exists(busy))
                self.assertFalse(os.path.exists(flow))
                # binkd keeps the link shut while the flag stands.
                b.poll(c.address)
                self.assertEqual(qlp_files(c.secure), [])
            else:
                door.wait_for("Returning you to your regularly scheduled BBS...")
                self.assertEqual(door.wait_exit(), 0)
        # The second call, with the same top ten, took the flag over and sent
        # what the first did not deliver; nothing of the killed send is left.
        self.assertIn("League: Took over \"%s\"" % busy, log_text(b.door))
        self.assertNotIn("Not sent", log_text(b.door))
        self.assertFalse(os.path.exists(busy))
        self.assertEqual([leaf for leaf in os.listdir(b.outbound) if leaf.endswith((".bsy", ".tmp"))], [])
        self.assertTrue(os.path.exists(flow))
        self.assertEqual(len(os.listdir(os.path.join(b.door, "League", "Out"))), 1)
        b.poll(c.address)
        self.assertEqual(len(qlp_files(c.secure)), 1)
        self.assertEqual(json.loads(sysop(c.door, "league", "toss", "--json").stdout)["accepted"], 1)
        self.assertIn({"name": "BOB", "board": b.name, "address": b.address, "score": 10}, show(c.door)["top"])

    def test_a_planted_link_in_the_outbound_is_never_followed(self):
        b = Board(self.root, "b", "777:1/3", "Third Board")
        b.league_ini("777:1/1", KEYS[b.address], [("777:1/1", [("Flow", b.outbound)])])
        write_top_ten(b.door, [("BOB", 10)])
        precious = os.path.join(b.door, "Boards.Ini")
        with open(precious, "w") as f:
            f.write("[Board]\n")
        os.symlink(precious, os.path.join(b.outbound, "00010001.flo"))
        result = sysop(b.door, "league", "send", check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is a symbolic link: not followed", result.stderr)
        self.assertRegex(log_text(b.door), r"League: Not sent: 777:1/1: .*00010001\.flo\" is a symbolic link")
        self.assertEqual(harness.read(precious), b"[Board]\n")
        self.assertEqual(os.listdir(os.path.join(b.door, "League", "Out")), [])

    @unittest.skipUnless(SHIM, "the fault shim is not built")
    def test_a_toss_that_cannot_finish_says_so_and_exits_1(self):
        coordinator, inbound, _ = small_star(self.root, 1)
        bad_copy = os.path.join(inbound, "777-1-2-0-000000000001.qlp")
        with open(bad_copy, "wb") as f:
            f.write(b"QLPK not a packet")
        pristine = os.path.join(self.root, "pristine")
        shutil.copytree(inbound, pristine)
        cases = [("rename:777-1-2-0-000000000001.qlp:EACCES", "left in the inbound", "not moved: ", 1),
                 ("unlink:777-1-2-0-1*.qlp:EACCES", "can't remove", "Can't remove a merged packet", 0)]
        for fault, said, logged, refused_after in cases:
            shutil.rmtree(os.path.join(coordinator, "League"), True)
            if os.path.exists(os.path.join(coordinator, "Quabbler.Log")):
                os.remove(os.path.join(coordinator, "Quabbler.Log"))
            shutil.rmtree(inbound)
            shutil.copytree(pristine, inbound)
            result = subprocess.run([SYSOP, "--dir", coordinator, "league", "toss"], env=shimmed(QUABBLER_FAIL=fault),
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 1, fault)
            self.assertIn(said, result.stdout + result.stderr, fault)
            self.assertIn(logged, log_text(coordinator), fault)
            if refused_after:  # the refusal the toss could not move is not said to be moved
                self.assertNotIn("(moved to", log_text(coordinator), fault)
            # Without the fault the next toss finishes, refusing nothing it merged.
            self.assertEqual(json.loads(sysop(coordinator, "league", "toss", "--json").stdout),
                             {"accepted": 0, "already_merged": 2 - 2 * refused_after, "refused": refused_after}, fault)
            self.assertEqual(qlp_files(inbound), [], fault)
            self.assertEqual(tossed_lines(coordinator), 2, fault)

if __name__ == "__main__":
    unittest.main()
