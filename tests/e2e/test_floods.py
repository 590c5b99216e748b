"""Floods: one address opens a thousand connections to the service that
contrib/inetd ships, run by a real openbsd-inetd started here on
127.0.0.1, and an honest caller from another loopback address still gets in
at once, and the log grows by a few entries however long the flood. The
systemd units are held to the settings that keep a socket
from failing under a flood (these machines do not run systemd as PID 1)."""

import grp
import os
import pwd
import re
import shutil
import socket
import subprocess
import time
import unittest

import harness
from harness import free_port
from test_standalone import CONTRIB, TelnetCaller, localised

INETD = shutil.which("inetd") or ("/usr/sbin/inetd" if os.path.exists("/usr/sbin/inetd") else None)
FLOOD = 1000
HONEST = "127.0.0.2"
REFUSED_ERROR = "ERROR: Can't Initalize Fossil Port"
# Refused.Dat: 33 records of 64 bytes (the first for the addresses past the
# table): the source, NUL-padded to 48 bytes, the window's start (ms, 64
# bits), its second of the day and the count, little-endian.
REFUSAL_RECORD = 64


def inetd_conf(door_dir, port):
    """The shipped line, localised: on 127.0.0.1 and a free port, run as
    the user of the test."""
    with open(os.path.join(CONTRIB, "inetd", "quabbler.inetd.conf")) as f:
        line = [l for l in f if l.strip() and not l.startswith("#")][0]
    fields = localised(line, door_dir).split()
    fields[0] = "127.0.0.1:%d" % port
    fields[4] = "%s.%s" % (pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name)
    if os.environ.get("QUABBLER_SANITIZE"):
        fields = [f for f in fields if not f.startswith("--as=")]
    return " ".join(fields) + "\n"


def units_directives(name):
    directives = {}
    with open(os.path.join(CONTRIB, "systemd", name)) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.strip().split("=", 1)
                directives[key] = value
    return directives


class FloodTest(unittest.TestCase):
    def start_inetd(self, line="QUABBLER_COM1=telnet:0"):
        """A door directory and a real openbsd-inetd running the shipped line
        there (its line setting replaced by `line`), listening on a free port."""
        door_dir = harness.door_dir()
        self.addCleanup(shutil.rmtree, door_dir, True)
        port = free_port()
        conf = os.path.join(door_dir, "inetd.conf")
        with open(conf, "w") as f:
            f.write(inetd_conf(door_dir, port).replace("QUABBLER_COM1=telnet:0", line))
        inetd = subprocess.Popen([INETD, "-i", conf], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, inetd, door_dir)
        self.wait_listening(port)
        return door_dir, port, inetd

    @unittest.skipUnless(INETD, "openbsd-inetd is not installed (scripts/install-deps installs it)")
    def test_a_flood_from_one_address_leaves_room_for_an_honest_caller(self):
        door_dir, port, inetd = self.start_inetd()
        self.wait_probe_gone(door_dir)

        # The flood: a thousand connections from 127.0.0.1 that send nothing,
        # a hundred in flight at a time (more only fill the kernel's queue of
        # the listening socket, whose overflow waits for TCP's retries).
        flood, refused, opened = [], 0, 0
        deadline = time.monotonic() + 40
        while (opened < FLOOD or len(flood) > 2) and time.monotonic() < deadline:
            while opened < FLOOD and len(flood) < 100:
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", port))
                flood.append(s)
                opened += 1
            refused += self.drop_ended(flood, 0.05)
        # Two calls from the source at most; the rest refused before a byte.
        self.assertLessEqual(len(flood), 2, "calls the flood still holds")
        self.assertGreaterEqual(refused, FLOOD - 2)
        # The log tells of the first refusal; the others are counted in
        # Refused.Dat, to be told by the next refusal logged after the minute.
        counted = self.wait_counted(door_dir, b"127.0.0.1", refused - 1)
        refusal_entries = self.refusal_entries(door_dir)
        self.assertEqual(counted, refused - 1, refusal_entries)
        self.assertEqual([m for _, m in refusal_entries],
                         [REFUSED_ERROR, 'QUABBLER_COM1="telnet:0": the call from 127.0.0.1 refused: '
                                         '2 calls from 127.0.0.1 already (node 0)'], harness.log_messages(door_dir))
        # Each entry: the separator, the date and time, the message, each
        # ending in CR LF.
        refusal_bytes = sum(65 + len(d) + len(m) + 6 for d, m in refusal_entries)
        self.assertLess(refusal_bytes, 500)

        # The honest caller from another address gets in at once.
        started = time.monotonic()
        caller = TelnetCaller(port, source=HONEST)
        caller.wait_for("Press Any Key...", timeout=10)
        self.assertLess(time.monotonic() - started, 10)
        print("flood of %d: %d refused, %d held; the honest caller in after %.2f s; "
              "the log grew by %d bytes (%d entries) for the refusals, %d counted" %
              (FLOOD, refused, len(flood), time.monotonic() - started, refusal_bytes, len(refusal_entries), counted))
        caller.sock.close()
        for s in flood:
            s.close()
        self.assertIsNone(inetd.poll(), "inetd stopped")

    @unittest.skipUnless(INETD, "openbsd-inetd is not installed (scripts/install-deps installs it)")
    def test_a_source_that_holds_a_call_gets_a_shorter_rlogin_handshake(self):
        door_dir, port, inetd = self.start_inetd("QUABBLER_COM1=rlogin:0")
        slots = os.path.join(door_dir, "Calls.Lck")
        # wait_listening's own connection ends with the handshake unsent.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not any("left during" in m for m in self.log(door_dir)):
            time.sleep(0.05)
        self.wait_slots(slots, 0)
        first = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.addCleanup(first.close)
        self.wait_slots(slots, 1)
        started = time.monotonic()
        second = socket.create_connection(("127.0.0.1", port), timeout=20)
        self.addCleanup(second.close)
        self.assertEqual(second.recv(100), b"", "the second call was not let go")
        self.assertLess(time.monotonic() - started, 15)
        # The line is closed before the log is written.
        said = "no complete rlogin handshake from 127.0.0.1 within 5 s"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not any(said in m for m in self.log(door_dir)):
            time.sleep(0.05)
        self.assertTrue(any(said in m for m in self.log(door_dir)), self.log(door_dir))
        first.setblocking(False)
        try:
            got = first.recv(100)
        except BlockingIOError:
            got = None
        self.assertIsNone(got, (got, harness.log_messages(door_dir)))  # the first still has its 30 s

    @unittest.skipUnless(INETD, "openbsd-inetd is not installed (scripts/install-deps installs it)")
    def test_the_refusals_counted_are_told_after_the_window(self):
        window = 2
        door_dir, port, inetd = self.start_inetd("QUABBLER_COM1=telnet:0 QUABBLER_REFUSAL_WINDOW=%d" % window)
        slots = os.path.join(door_dir, "Calls.Lck")
        self.wait_probe_gone(door_dir)
        held = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(2)]
        for s in held:
            self.addCleanup(s.close)
        self.wait_slots(slots, 2)
        for _ in range(5):
            self.refused_call(port)
        self.assertEqual(self.wait_counted(door_dir, b"127.0.0.1", 4), 4)
        first = [m for _, m in self.refusal_entries(door_dir)]
        self.assertEqual(len(first), 2, harness.log_messages(door_dir))
        # Once the window is over, the next refusal is logged with the count.
        since = time.monotonic()
        while time.monotonic() - since < window + 0.2:
            time.sleep(0.1)
        self.refused_call(port)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(self.refusal_entries(door_dir)) < 5:
            time.sleep(0.05)
        entries = self.refusal_entries(door_dir)
        self.assertEqual(len(entries), 5, entries)
        self.assertEqual(entries[2][1], REFUSED_ERROR)
        self.assertEqual(entries[3][1], first[1])
        self.assertRegex(entries[4][1], r"^and 4 more refused from 127\.0\.0\.1 since \d\d:\d\d:\d\d$")
        self.assertEqual(entries[4][1][-8:], entries[0][0][-8:], "since the first refusal's time")

    def refused_call(self, port):
        """A call the door refuses: closed by it before a byte."""
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        try:
            self.assertEqual(s.recv(100), b"")
        finally:
            s.close()

    @classmethod
    def refusal_entries(cls, door_dir):
        """The log's entries of refused calls, as (date line, message)."""
        try:
            entries = harness.log_entries(door_dir)
        except FileNotFoundError:
            return []
        return [(d, m) for d, m in entries
                if m == REFUSED_ERROR or " refused: " in m or re.match(r"and \d+ more refused from ", m)]

    @staticmethod
    def counted(door_dir, source):
        """The refusals of `source` counted and not yet told."""
        import struct
        try:
            with open(os.path.join(door_dir, "Refused.Dat"), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return 0
        for at in range(REFUSAL_RECORD, len(data), REFUSAL_RECORD):
            record = data[at:at + REFUSAL_RECORD]
            if record[:48].rstrip(b"\0") == source:
                return struct.unpack("<I", record[60:64])[0]
        return 0

    def wait_counted(self, door_dir, source, count):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.counted(door_dir, source) < count:
            time.sleep(0.05)
        return self.counted(door_dir, source)

    @staticmethod
    def log(door_dir):
        try:
            return harness.log_messages(door_dir)
        except FileNotFoundError:
            return []

    def wait_probe_gone(self, door_dir):
        """Until the call of wait_listening has taken its slot and ended."""
        slots = os.path.join(door_dir, "Calls.Lck")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not (os.path.exists(slots) and not self.held_slots(slots)):
            time.sleep(0.05)
        self.wait_slots(slots, 0)

    def wait_slots(self, path, count):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(self.held_slots(path)) != count:
            time.sleep(0.05)
        self.assertEqual(len(self.held_slots(path)), count, "calls held")

    @staticmethod
    def held_slots(path):
        """The addresses in Calls.Lck whose record another process locks."""
        import fcntl
        import struct
        if not os.path.exists(path):
            return []
        held = []
        with open(path, "rb") as f:
            data = f.read()
            for slot in range(len(data) // 64):
                probe = struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, slot * 64, 64, 0)
                answer = fcntl.fcntl(f, 36, probe)  # F_OFD_GETLK
                if struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK:
                    held.append(data[slot * 64:(slot + 1) * 64].rstrip(b"\0"))
        return held

    def drop_ended(self, connections, wait=0.0):
        """Closes the connections whose door ended them; how many."""
        import select
        ready = select.select(connections, [], [], wait)[0] if connections else []
        ended = 0
        for s in ready:
            try:
                data = s.recv(4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data or self.ends(s, data):
                connections.remove(s)
                s.close()
                ended += 1
        return ended

    @staticmethod
    def ends(s, data):
        """True when the door closed the line after what it said."""
        try:
            while data:
                data = s.recv(4096)
        except (BlockingIOError, InterruptedError):
            return False
        except OSError:
            pass
        return True

    def wait_listening(self, port):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.fail("inetd does not listen")

    def stop(self, inetd, door_dir):
        inetd.terminate()
        inetd.wait(10)
        # The doors inetd started end when their callers' lines close.
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and self.doors_in(door_dir):
            time.sleep(0.1)

    @staticmethod
    def doors_in(door_dir):
        found = []
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    if os.readlink("/proc/%s/cwd" % pid) == door_dir:
                        found.append(pid)
                except OSError:
                    pass
        return found

    def test_the_units_keep_a_socket_up_under_a_flood(self):
        for socket_unit, per_source in (("quabbler.socket", 2), ("quabbler-rlogin.socket", 8),
                                        ("quabbler-rlogin-ssh.socket", 15)):
            d = units_directives(socket_unit)
            # systemd puts a socket activated past its trigger limit into a
            # failure state until the sysop restarts it; refused connections
            # count. The limit is off: the connection limits bound the load.
            self.assertEqual(d.get("TriggerLimitIntervalSec"), "0", socket_unit)
            self.assertEqual(int(d["MaxConnectionsPerSource"]), per_source, socket_unit)
            self.assertLess(int(d["MaxConnectionsPerSource"]), int(d["MaxConnections"]), socket_unit)
        for service in ("quabbler@.service", "quabbler-rlogin@.service", "quabbler-rlogin-ssh@.service"):
            d = units_directives(service)
            self.assertIn("MemoryMax", d)


if __name__ == "__main__":
    unittest.main()
