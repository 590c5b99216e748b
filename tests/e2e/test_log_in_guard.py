"""The door's own log-in under attack, through the real program: many
callers at once, each on its own standard streams (QUABBLER_COM1=stdio) with
the address sshd would give it (SSH_CLIENT; no traffic leaves the process).
Parallel guesses get no more checks than one caller; the owner logs in while
an attacker guesses from many addresses; the sysop lifts the guard; new
names are limited per address; two hundred log-ins at once take their turns
at the hash, within the units' memory; a password file past the old cut is
refused whole."""

import hashlib
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

import harness

SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))
PASSWORD = b"sesame-street-42"
HASHES_AT_ONCE = 4
SANITIZE = bool(os.environ.get("QUABBLER_SANITIZE"))
# A sanitizer build's process holds tens of MB of its own: fewer at once.
PARALLEL_GUESSES = 30 if SANITIZE else 100
LOG_INS_AT_ONCE = 200
# The units' limit on one call's memory (contrib/systemd: MemoryMax=96M).
CALL_MEMORY_MAX = 96 << 20


class Caller:
    """One call of the door's own log-in, its bytes typed at once."""

    def __init__(self, door_dir, address, typed):
        env = dict(os.environ, QUABBLER_COM1="stdio", SSH_CLIENT="%s 40000 22" % address)
        env.pop("TERM", None)
        self.process = subprocess.Popen([harness.BIN, "/PORT:1", "/LOGIN"], cwd=door_dir, env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.output = b""
        self.process.stdin.write(typed)
        self.process.stdin.flush()

    def read(self):
        try:
            data = self.process.stdout.read()
        except (BlockingIOError, ValueError):
            data = None
        if data:
            self.output += data
        return self.output

    def type(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def end(self):
        """The caller hangs up; the door's exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGHUP)
        try:
            code = self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.read()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        return code


def wait_until(condition, timeout=30.0, what="the condition"):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class LogInGuardTest(unittest.TestCase):
    def setUp(self):
        self.door_dir = harness.door_dir()
        self.addCleanup(shutil.rmtree, self.door_dir, True)
        self.callers = []
        self.addCleanup(self.end_all)

    def end_all(self):
        for caller in self.callers:
            caller.end()
        self.callers = []

    def call(self, address, typed):
        caller = Caller(self.door_dir, address, typed)
        self.callers.append(caller)
        return caller

    def sysop(self, *arguments, stdin=b""):
        return subprocess.run([SYSOP, "--dir", self.door_dir] + list(arguments), input=stdin,
                              capture_output=True, timeout=30)

    def log(self):
        try:
            return harness.log_messages(self.door_dir)
        except FileNotFoundError:
            return []

    def failures(self, name):
        return [m for m in self.log() if m.startswith("Log-in Failure: %s from" % name) and m.endswith("(wrong password)")]

    def set_password(self, name):
        done = self.sysop("password", name, stdin=PASSWORD + b"\n")
        self.assertEqual(done.returncode, 0, done.stderr)

    def logged_in(self, caller):
        return b"Which line looks right?" in caller.read()

    def test_a_hundred_parallel_guesses_get_no_more_checks_than_one_caller(self):
        self.set_password("Alice")
        for i in range(PARALLEL_GUESSES):
            self.call("127.1.0.5", b"Alice\rwrong-guess-%03d\r" % i)
        wait_until(lambda: self.failures("Alice"), what="the first check")
        first = time.monotonic()
        # One caller's checks: at once, a second later, two seconds after
        # that (each failure doubles the wait). Within two seconds: two.
        while time.monotonic() - first < 2.0:
            time.sleep(0.02)
        checks = len(self.failures("Alice"))
        print("%d parallel guesses: %d checks in the first two seconds" % (PARALLEL_GUESSES, checks))
        self.assertLessEqual(checks, 2, self.failures("Alice"))
        self.assertGreaterEqual(checks, 1)

    def test_the_owner_logs_in_while_an_attacker_guesses_from_many_addresses(self):
        self.set_password("Alice")
        owner = self.call("127.0.0.2", b"Alice\r" + PASSWORD + b"\r")
        wait_until(lambda: self.logged_in(owner), what="the owner's first log-in")
        owner.end()
        # A caller who is at the password prompt when the name is locked.
        waiting = self.call("127.1.1.1", b"Alice\r")
        wait_until(lambda: b"Password:" in waiting.read(), what="the prompt")

        # Sixty addresses guess at once, each a wrong password; a call told
        # it was wrong is hung up.
        attackers = [self.call("127.1.0.%d" % i, b"Alice\rwrong-guess\r") for i in range(1, 61)]

        def answered(a):
            out = a.read()
            return a.process.poll() is not None or b"Wrong password." in out

        wait_until(lambda: all(answered(a) for a in attackers), timeout=40, what="the attack")
        for a in attackers:
            a.end()
        checks = len(self.failures("Alice"))
        print("sixty addresses guessing: %d checks" % checks)
        self.assertLessEqual(checks, 20 + 1, "a day's guesses at the name from unknown addresses")

        # The owner, from their own place: in at once.
        started = time.monotonic()
        owner = self.call("127.0.0.2", b"Alice\r" + PASSWORD + b"\r")
        wait_until(lambda: self.logged_in(owner), what="the owner's log-in")
        self.assertLess(time.monotonic() - started, 5)
        self.assertNotIn(b"Please wait", owner.read())

        # The caller who waited at the prompt meanwhile: refused.
        waiting.type(PASSWORD + b"\r")
        wait_until(lambda: waiting.process.poll() is not None, what="the refusal")
        self.assertIn(b"Too many wrong passwords", waiting.read())
        self.assertNotIn(b"Which line looks right?", waiting.read())

        # An address that guessed is refused, however right its password.
        guesser = re.match(r"Log-in Failure: Alice from (\S+) ", self.failures("Alice")[0]).group(1)
        again = self.call(guesser, b"Alice\r" + PASSWORD + b"\r")
        wait_until(lambda: again.process.poll() is not None, what="the refusal")
        self.assertIn(b"Too many wrong passwords", again.read())

        # The sysop sees the guard and lifts it from the name and the address.
        shown = self.sysop("guard", guesser)
        self.assertIn(b"1 failures from the address, address " + guesser.encode(), shown.stdout, shown.stderr)
        self.assertEqual(self.sysop("guard", guesser, "--lift").returncode, 0)
        self.assertEqual(self.sysop("guard", "alice", "--lift").returncode, 0)
        lifted = self.call(guesser, b"Alice\r" + PASSWORD + b"\r")
        wait_until(lambda: self.logged_in(lifted), what="the log-in after the lift")

    def test_new_names_are_limited_per_address_and_the_refusal_logged(self):
        def register(address, name):
            caller = self.call(address, name + b"\r" + PASSWORD + b"\r" + PASSWORD + b"\r")
            wait_until(lambda: self.logged_in(caller) or b"No more new names" in caller.read(),
                       what="the registration's answer")
            caller.end()
            return self.logged_in(caller)

        made = [register("127.3.0.1", b"Newcomer %d" % i) for i in range(4)]
        self.assertEqual(made, [True, True, True, False])
        self.assertIn("Registration Refused: Newcomer 3 from 127.3.0.1 (3 new names from the address this hour)",
                      self.log())
        self.assertTrue(register("127.3.0.2", b"Newcomer 4"), "another address is not held by the first")
        with open(os.path.join(self.door_dir, "Quabbler.Pwd")) as f:
            self.assertEqual(len(f.read().splitlines()), 4)

    @unittest.skipIf(SANITIZE, "a sanitizer build's memory is the sanitizers' more than the door's")
    def test_two_hundred_log_ins_at_once_take_turns_at_the_hash(self):
        self.set_password("User0")
        with open(os.path.join(self.door_dir, "Quabbler.Pwd")) as f:
            line = f.read().splitlines()[0]
        the_hash = line.split("\t")[0]
        with open(os.path.join(self.door_dir, "Quabbler.Pwd"), "w") as f:
            f.write("".join("%s\t\tUser%d\n" % (the_hash, i) for i in range(LOG_INS_AT_ONCE)))
        callers = [self.call("127.2.%d.%d" % (i // 100, i % 100 + 1), b"User%d\r" % i + PASSWORD + b"\r")
                   for i in range(LOG_INS_AT_ONCE)]
        pids = [c.process.pid for c in callers]
        # Each call's memory before its hash is the first seen of it; a
        # call whose memory stands a hash's worth above that is hashing.
        base = {}
        peak_hashing, peak_call, peak_total = 0, 0, 0
        deadline = time.monotonic() + 50
        while time.monotonic() < deadline:
            rss = {pid: r for pid, r in ((pid, self.rss(pid)) for pid in pids) if r is not None}
            for pid, r in rss.items():
                base.setdefault(pid, r)
            hashing = [pid for pid, r in rss.items() if r - base[pid] > 24 << 20]  # a hash's 32 MiB in hand
            peak_hashing = max(peak_hashing, len(hashing))
            peak_call = max([peak_call] + list(rss.values()))
            peak_total = max(peak_total, sum(rss.values()))
            if all(self.logged_in(c) for c in callers):
                break
        self.assertTrue(all(self.logged_in(c) for c in callers), "every log-in got through")
        print("%d log-ins: peak hashes at once %d, largest call %.1f MB, all calls %.1f MB" %
              (LOG_INS_AT_ONCE, peak_hashing, peak_call / 1e6, peak_total / 1e6))
        self.assertLessEqual(peak_hashing, HASHES_AT_ONCE)
        self.assertGreaterEqual(peak_hashing, 1, "no hash was seen: the measure measures nothing")
        self.assertLess(peak_call, CALL_MEMORY_MAX)

    @staticmethod
    def digest(path):
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    @staticmethod
    def rss(pid):
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) * 1024
        except OSError:
            return None
        return None

    def test_a_password_file_past_the_old_cut_is_refused_never_shortened(self):
        self.set_password("Alice")
        with open(os.path.join(self.door_dir, "Quabbler.Pwd")) as f:
            the_hash = f.read().split("\t")[0]
        path = os.path.join(self.door_dir, "Quabbler.Pwd")
        with open(path, "w") as f:
            i = 0
            while f.tell() <= (16 << 20) + 4096:
                f.write("%s\t\tCaller %06d\n" % (the_hash, i))
                i += 1
        before = self.digest(path)
        newcomer = self.call("127.0.0.3", b"Newcomer\r" + PASSWORD + b"\r" + PASSWORD + b"\r")
        code = newcomer.end() if wait_until(lambda: newcomer.process.poll() is not None, what="the end") is None \
            else None
        self.assertNotEqual(code, 0)
        self.assertEqual(self.digest(path), before, "the file was changed")
        self.assertTrue(any("larger than" in m for m in self.log()), self.log()[-3:])


if __name__ == "__main__":
    unittest.main()
