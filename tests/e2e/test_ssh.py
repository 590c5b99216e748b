"""Callers by SSH, through OpenSSH and not through code of ours: a real
sshd started here on 127.0.0.1 with a configuration, port and host key of
its own, the game account's block exactly as contrib/ssh ships it, and
OpenSSH's client on a terminal. The caller logs in to the door itself
(/LOGIN), plays and quits; asking the account for a forwarding of any kind
is refused."""

import os
import pty
import secrets
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import calls
import harness
from harness import free_port
from orphans import adopt_orphans
from sshd import SSHD, start_sshd

CONTRIB = os.path.join(harness.SOURCE, "contrib", "ssh")
SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(os.path.dirname(harness.BIN), "quabbler-sysop"))
WAIT = 30.0
NAME = b"Sam Shell"
PASSWORD = b"over-the-wire-77"


SHIPPED_SHELL = "/opt/quabbler/bin/quabbler-shell"
# The shipped block's wait for a session, two seconds here.
SHIPPED_UNUSED = "30s"


def shipped(name, user, door_dir, shell):
    """A file of contrib/ssh for this account, door, shell and build."""
    with open(os.path.join(CONTRIB, name)) as f:
        text = f.read()
    return (text.replace("Match User quabbler\n", "Match User %s\n" % user)
            .replace(SHIPPED_SHELL, shell)
            .replace("/opt/quabbler/bin/quabbler", harness.for_other_users(harness.BIN))
            .replace("/bbs/doors/quabbler", door_dir)
            .replace("UnusedConnectionTimeout %s\n" % SHIPPED_UNUSED, "UnusedConnectionTimeout 2s\n"))


class SshCaller(calls.CallerScreen):
    """OpenSSH's client on a pseudo-terminal of 80 by 25, as a caller runs it."""

    def __init__(self, arguments, encoding="utf-8"):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.environ["TERM"] = "xterm"
                os.execvp("ssh", ["ssh", "-tt"] + arguments)
            finally:
                os._exit(127)
        harness._set_size(self.fd)
        super().__init__(harness.Screen(encoding), self.fd, lambda: harness.read_available(self.fd), timeout=WAIT)

    def type(self, data, settle=0.3):
        os.write(self.fd, data)
        self.pump(settle)

    def wait_exit(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.1)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.pid = None
                return os.waitstatus_to_exitcode(status)
        raise AssertionError("ssh did not end:\n" + self.screen.text())

    def close(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.pid = None
        os.close(self.fd)


@unittest.skipUnless(os.geteuid() == 0, "sshd starts a caller's session as the game account only as root")
class SshTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(SSHD, os.X_OK), "openssh-server is not installed")
        self.assertIsNotNone(shutil.which("ssh"), "openssh-client is not installed")
        self.work = tempfile.mkdtemp(prefix="quabbler-ssh-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.door_dir = harness.door_dir()
        self.addCleanup(shutil.rmtree, self.door_dir, True)
        adopt_orphans()
        self.user = "qb" + secrets.token_hex(4)
        self.make_account()
        self.start_sshd()

    def make_account(self):
        # The recipe's account: quabbler-shell as its shell, the door
        # directory as its home, no password.
        os.chmod(self.work, 0o755)
        self.shell = os.path.join(self.work, "quabbler-shell")
        with open(self.shell, "w") as f:
            f.write(shipped("quabbler-shell", self.user, self.door_dir, self.shell))
        os.chmod(self.shell, 0o755)
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", self.door_dir,
                        "--shell", self.shell, self.user], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["userdel", self.user], timeout=30)
        subprocess.run(["passwd", "--delete", self.user], check=True, stdout=subprocess.DEVNULL, timeout=30)
        shutil.chown(self.door_dir, self.user)
        for name in os.listdir(self.door_dir):
            shutil.chown(os.path.join(self.door_dir, name), self.user)

    def start_sshd(self):
        if not os.path.isdir("/run/sshd"):  # sshd's privilege separation directory
            os.makedirs("/run/sshd", 0o755)
        # Left in place: the sshd of another test running at the same time
        # needs it for every connection it accepts.
        host_key = os.path.join(self.work, "host_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host_key], check=True, timeout=30)
        self.port = free_port()
        with open(host_key + ".pub") as f:
            public = f.read().split()[:2]
        self.known_hosts = os.path.join(self.work, "known_hosts")
        with open(self.known_hosts, "w") as f:
            f.write("[127.0.0.1]:%d %s %s\n" % (self.port, public[0], public[1]))
        block = os.path.join(self.work, "quabbler.conf")
        with open(block, "w") as f:
            f.write(shipped("quabbler.conf", self.user, self.door_dir, self.shell))
        # The machine's own authentication (PAM, as Debian's sshd_config
        # has it), no other way in, no account but the game's.
        self.config = os.path.join(self.work, "sshd_config")
        with open(self.config, "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s\nPidFile none\n"
                    "UsePAM yes\nPubkeyAuthentication no\nKbdInteractiveAuthentication no\n"
                    "PasswordAuthentication no\nPermitRootLogin no\nAllowUsers %s\n"
                    "Include %s\n" % (self.port, host_key, self.user, block))
        self.sshd_log = os.path.join(self.work, "sshd.log")
        start_sshd(self, self.config, self.sshd_log, self.port)

    def client_options(self):
        return ["-F", "/dev/null", "-p", str(self.port), "-o", "UserKnownHostsFile=" + self.known_hosts,
                "-o", "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                "%s@127.0.0.1" % self.user]

    def sshd_says(self):
        with open(self.sshd_log, errors="replace") as f:
            return f.read()

    def test_a_caller_registers_plays_and_quits_over_ssh(self):
        # Whatever command the client asks for, the door runs.
        caller = SshCaller(self.client_options() + ["/bin/cat", "/etc/shadow"])
        self.addCleanup(caller.close)
        caller.wait_for("Your name:")
        caller.type(NAME + b"\r")
        caller.wait_for("Choose a password")
        caller.type(PASSWORD + b"\r")
        caller.wait_for("The same password again:")
        caller.type(PASSWORD + b"\r")
        # A terminal of today: the glyphs in UTF-8.
        caller.wait_for("Which line looks right?")
        self.assertNotIn(PASSWORD.decode(), caller.screen.text())
        caller.type(b"2\r")
        caller.wait_for("Press Any Key...")
        self.assertEqual(caller.screen.row(1)[0], "\u2554")  # the title's frame, as code page 437's C9h
        caller.type(b" ", settle=0.6)
        caller.wait_for("Main Menu")
        caller.type(b"q")
        self.assertEqual(caller.wait_exit(), 0)

        messages = harness.log_messages(self.door_dir)
        self.assertIn("New Caller: %s from 127.0.0.1" % NAME.decode(), messages)
        self.assertIn("User Logon: %s  Node: 0" % NAME.decode(), messages)
        self.assertEqual([r["Name"] for r in harness.user_records(self.door_dir)], [NAME.decode()])
        self.assertNotIn(PASSWORD.decode(), self.sshd_says())

    def test_the_accounts_shell_runs_the_door_whatever_it_is_asked(self):
        # As su and a console log-in use it: the door runs (and ends with its
        # input), the command asked for does not.
        marker = os.path.join(self.work, "escaped")
        ran = subprocess.run(["su", "-", self.user, "-c", "touch %s" % marker], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=WAIT)
        self.assertFalse(os.path.exists(marker))
        self.assertIn("Your name:", ran.stdout.decode("cp437"))
        self.assertEqual(harness.log_messages(self.door_dir), ["ERROR: Carrier Lost!"])  # input ended

    def test_a_connection_that_opens_no_session_is_closed(self):
        with open(os.path.join(CONTRIB, "quabbler.conf")) as f:
            self.assertIn("\tUnusedConnectionTimeout %s\n" % SHIPPED_UNUSED, f.read())
        started = time.monotonic()
        idle = subprocess.run(["ssh"] + self.client_options()[:-1] + ["-N", self.client_options()[-1]],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        self.assertEqual(idle.returncode, 255, idle.stderr)
        self.assertLess(time.monotonic() - started, WAIT)
        self.assertFalse(os.path.exists(os.path.join(self.door_dir, "Quabbler.Log")))

    def test_the_sysops_tool_runs_as_the_account_through_runuser(self):
        # su runs its command through the account's shell, which is the
        # door; runuser -u runs the command itself.
        ran = subprocess.run(["runuser", "-u", self.user, "--", harness.for_other_users(SYSOP), "--dir",
                              self.door_dir, "list"], stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertNotIn(b"Your name:", ran.stdout)

    def test_the_account_refuses_every_forwarding(self):
        effective = subprocess.run([SSHD, "-T", "-f", self.config, "-C",
                                    "user=%s,host=localhost,addr=127.0.0.1" % self.user],
                                   capture_output=True, text=True, timeout=30)
        self.assertEqual(effective.returncode, 0, effective.stderr)
        settings = dict(line.split(" ", 1) for line in effective.stdout.splitlines() if " " in line)
        for key, value in [("disableforwarding", "yes"), ("allowtcpforwarding", "no"),
                           ("allowagentforwarding", "no"), ("allowstreamlocalforwarding", "no"),
                           ("x11forwarding", "no"), ("permittunnel", "no"), ("gatewayports", "no"),
                           ("permituserrc", "no"), ("permittty", "yes"), ("unusedconnectiontimeout", "2")]:
            self.assertEqual(settings.get(key), value, key)
        self.assertEqual(settings.get("forcecommand"), self.shell)

        # A connection through the account to a port here (ssh -W, as -L
        # makes them), and a port opened on the server (ssh -R).
        for what, arguments in [("-W", ["-W", "127.0.0.1:%d" % self.port]),
                                ("-R", ["-N", "-o", "ExitOnForwardFailure=yes",
                                        "-R", "127.0.0.1:%d:127.0.0.1:%d" % (free_port(), self.port)])]:
            with self.subTest(forwarding=what):
                tried = subprocess.run(["ssh"] + self.client_options()[:-1] + arguments + [self.client_options()[-1]],
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
                self.assertEqual(tried.returncode, 255, tried.stderr)
                self.assertRegex(tried.stderr.decode(errors="replace"),
                                 "stdio forwarding failed|remote port forwarding failed")
        self.assertIn("refused local port forward", self.sshd_says())
        # Neither started the door.
        self.assertFalse(os.path.exists(os.path.join(self.door_dir, "Quabbler.Log")))


if __name__ == "__main__":
    unittest.main()
