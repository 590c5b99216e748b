"""The door with no board: served to telnet callers by inetd and by a
systemd socket unit pair, exactly as contrib/ ships them. Each service is
started here the way inetd or systemd starts it (the accepted connection as
the program's standard input and output, the line's arguments, directory
and environment), and a caller plays over telnet."""

import os
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import calls
import harness
from test_boards import BINARY, DO, DONT, ECHO, OFFERS, SGA, WILL, WONT, TelnetScreen, iac

CONTRIB = os.path.join(harness.SOURCE, "contrib")
# The places the shipped files name, and what stands for them here.
SHIPPED_PROGRAM = "/opt/quabbler/bin/quabbler"
SHIPPED_DOOR_DIR = "/bbs/doors/quabbler"


def localised(text, door_dir):
    return text.replace(SHIPPED_PROGRAM, os.path.abspath(harness.BIN)).replace(SHIPPED_DOOR_DIR, door_dir)


def inetd_line(door_dir):
    """The service line of contrib/inetd, as inetd splits it: the program
    and its arguments (argv[0] first)."""
    with open(os.path.join(CONTRIB, "inetd", "quabbler.inetd.conf")) as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    assert len(lines) == 1, lines
    fields = localised(lines[0], door_dir).split()
    service, socket_type, protocol, wait, user, program = fields[:6]
    # nowait.N: inetd stops the service for ten minutes past N calls a
    # minute, so N stands far above what a flood reaches (the door refuses
    # the calls past its own limits; test_floods.py).
    wait, _, per_minute = wait.partition(".")
    assert (socket_type, protocol, wait) == ("stream", "tcp", "nowait"), fields
    assert per_minute.isdigit() and int(per_minute) >= 100000, fields
    assert user == "quabbler.quabbler", fields
    argv = fields[6:]
    if os.environ.get("QUABBLER_SANITIZE"):
        # The sanitizers reserve terabytes of address space: a door built
        # with them cannot start under the line's limit on it.
        argv = [a for a in argv if not a.startswith("--as=")]
    return program, argv


def systemd_service(door_dir, name="quabbler@.service"):
    """The directives of a service of contrib/systemd that start the
    program, localised: (working directory, environment, argv)."""
    with open(os.path.join(CONTRIB, "systemd", name)) as f:
        text = localised(f.read(), door_dir)
    directives = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            directives.setdefault(key, []).append(value)
    environment = dict(v.split("=", 1) for v in directives.get("Environment", []))
    assert directives["StandardInput"] == ["socket"] and directives["StandardOutput"] == ["socket"]
    return directives["WorkingDirectory"][0], environment, shlex.split(directives["ExecStart"][0])


def localised_units(door_dir):
    """A temporary directory with every unit of contrib/systemd, localised;
    the caller removes it."""
    units = tempfile.mkdtemp(prefix="quabbler-units-")
    for name in os.listdir(os.path.join(CONTRIB, "systemd")):
        with open(os.path.join(CONTRIB, "systemd", name)) as f:
            text = localised(f.read(), door_dir)
        with open(os.path.join(units, name), "w") as f:
            f.write(text)
    return units


class Listener:
    """A service's accept loop for one connection: the accepted socket becomes
    the child's descriptors 0 and 1 (and 2 for inetd); systemd sends stderr
    to the journal, a pipe here."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.pid = None
        self.stderr = None

    def serve_one(self, program, argv, cwd=None, environment=None, stderr_to_socket=True):
        read_end, write_end = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                connection, _ = self.server.accept()
                os.dup2(connection.fileno(), 0)
                os.dup2(connection.fileno(), 1)
                os.dup2(connection.fileno() if stderr_to_socket else write_end, 2)
                if cwd:
                    os.chdir(cwd)
                env = dict(os.environ)
                env.pop("TERM", None)  # neither service gives the program a terminal type
                env.update(environment or {})
                os.execve(program, argv, env)
            finally:
                os._exit(127)
        os.close(write_end)
        self.stderr = read_end

    def wait(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        raise AssertionError("the door did not end")

    def close(self):
        self.server.close()
        if self.stderr is not None:
            os.close(self.stderr)


class TelnetCaller(calls.CallerScreen):
    """A caller's telnet client on the service's port."""

    def __init__(self, port, source=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                             source_address=(source, 0) if source else None)
        super().__init__(TelnetScreen(), self.sock, lambda: self.sock.recv(65536))

    def send(self, data, settle=0.4):
        self.sock.sendall(data)
        self.pump(settle)

    def wait_closed(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not self.closed and time.monotonic() < deadline:
            self.pump(0.1)
        return self.closed


# The secret of the board that sends a caller over rlogin.
BOARD_SECRET = "dove-nest-secret-0123"

# The level the call plays, as the log names it.
PLAYED_AND_QUIT = 'Level Play: TELNET GUEST  Node: 0  Level: 1 "A Walk In The Park"  Map: 1.Park  Outcome: quit  '


class StandaloneTest(unittest.TestCase):
    def setUp(self):
        self.door_dir = harness.door_dir()
        self.listener = Listener()
        self.addCleanup(self.listener.close)
        self.addCleanup(shutil.rmtree, self.door_dir, True)

    def play_a_call(self, caller):
        caller.wait_for("Press Any Key...")
        self.assertEqual(caller.screen.commands[:4], OFFERS)
        caller.send(iac(DO, ECHO) + iac(DO, SGA) + iac(DO, BINARY) + iac(WILL, BINARY))
        caller.send(b" ", settle=0)
        caller.wait_for("Main Menu")
        caller.send(b"p", settle=0)
        caller.wait_for("Health")
        caller.send(b"66")
        caller.send(b"Q", settle=0)
        caller.wait_for("Main Menu")
        caller.send(b"q")
        self.assertTrue(caller.wait_closed(), "the door kept the line")

    def assert_logged_call(self, *messages):
        """The log's first entries, each starting as given (the level played
        ends in its score and seconds, which vary)."""
        logged = [m for _, m in harness.log_entries(self.door_dir)]
        self.assertEqual(len(logged[:len(messages)]), len(messages), logged)
        for entry, start in zip(logged, messages):
            self.assertTrue(entry.startswith(start), (entry, start))

    def test_inetd_line_serves_a_telnet_call(self):
        program, argv = inetd_line(self.door_dir)
        self.listener.serve_one(program, argv)
        caller = TelnetCaller(self.listener.port)
        self.play_a_call(caller)
        self.assertEqual(self.listener.wait(), 0)
        self.assert_logged_call("User Logon: TELNET GUEST  Node: 0", PLAYED_AND_QUIT,
                                "Log Out   : TELNET GUEST  Node: 0")
        self.assertEqual([r["Name"] for r in harness.user_records(self.door_dir)], ["TELNET GUEST"])

    def test_inetd_caller_gets_each_closing_text_once(self):
        """inetd makes the caller's socket standard error too: what the door
        keeps for the operator after the exit never goes down the line (it
        came a second time there, with bare LFs)."""
        program, argv = inetd_line(self.door_dir)
        self.listener.serve_one(program, argv)
        caller = TelnetCaller(self.listener.port)
        self.play_a_call(caller)
        self.assertEqual(self.listener.wait(), 0)
        refused = [a for a in argv if not a.startswith(("/F:", "/L:"))] + ["/LOGIN"]
        self.listener.serve_one(program, refused)
        refused_caller = TelnetCaller(self.listener.port)
        refused_caller.wait_for("Your name:")
        refused_caller.send(iac(DO, ECHO) + iac(DO, SGA) + iac(WONT, 24) + iac(DONT, 42))
        for _ in range(10):
            refused_caller.send(b"\r", settle=0.1)
        self.assertTrue(refused_caller.wait_closed(), "the door kept the line")
        self.listener.wait()
        for one, text in ((caller, b"Returning you to your regularly scheduled BBS..."),
                          (refused_caller, b"Goodbye.")):
            raw = bytes(one.screen.raw)
            self.assertEqual(raw.count(text), 1, raw[-400:])
            self.assertNotRegex(raw, rb"[^\r]\n", raw[-400:])

    def test_inetd_caller_who_hangs_up_ends_the_call(self):
        program, argv = inetd_line(self.door_dir)
        self.listener.serve_one(program, argv)
        caller = TelnetCaller(self.listener.port)
        caller.wait_for("Press Any Key...")
        caller.send(b" ", settle=0)
        caller.wait_for("Main Menu")
        caller.sock.close()
        self.assertEqual(self.listener.wait(), 2)
        self.assertIn("ERROR: Carrier Lost!", [m for _, m in harness.log_entries(self.door_dir)])

    def test_systemd_units_parse_and_the_service_serves_a_telnet_call(self):
        units = localised_units(self.door_dir)
        self.addCleanup(shutil.rmtree, units, True)
        analyze = shutil.which("systemd-analyze")
        if analyze:
            verified = subprocess.run([analyze, "verify", os.path.join(units, "quabbler.socket"),
                                       os.path.join(units, "quabbler@.service")],
                                      capture_output=True, text=True, timeout=60)
            self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        with open(os.path.join(units, "quabbler.socket")) as f:
            self.assertIn("Accept=yes", f.read().split())

        directory, environment, argv = systemd_service(self.door_dir)
        self.listener.serve_one(argv[0], argv, cwd=directory, environment=environment, stderr_to_socket=False)
        caller = TelnetCaller(self.listener.port)
        self.play_a_call(caller)
        self.assertEqual(self.listener.wait(), 0)
        self.assert_logged_call("User Logon: TELNET GUEST  Node: 0", PLAYED_AND_QUIT,
                                "Log Out   : TELNET GUEST  Node: 0")

    def test_systemd_rlogin_units_serve_a_boards_caller(self):
        units = localised_units(self.door_dir)
        self.addCleanup(shutil.rmtree, units, True)
        with open(os.path.join(units, "quabbler-rlogin.socket")) as f:
            self.assertIn("Accept=yes", f.read().split())
        with open(os.path.join(self.door_dir, "Boards.Ini"), "w") as f:
            f.write("[Board DOVE]\nName=Dove's Nest\nSecret=%s\nAllow=127.0.0.1\nMinutes=20\n" % BOARD_SECRET)
        os.chmod(os.path.join(self.door_dir, "Boards.Ini"), 0o600)

        directory, environment, argv = systemd_service(self.door_dir, "quabbler-rlogin@.service")
        self.listener.serve_one(argv[0], argv, cwd=directory, environment=environment, stderr_to_socket=False)
        caller = TelnetCaller(self.listener.port)
        caller.send(b"\0" + BOARD_SECRET.encode() + b"\0[DOVE]bob\0ansi-bbs/38400\0", settle=0.2)
        caller.wait_for("Press Any Key...")
        self.assertEqual(caller.screen.raw[:1], b"\0")  # the server's answer to the handshake
        caller.send(b" ", settle=0.6)
        caller.wait_for("Main Menu")
        caller.send(b"q")
        self.assertTrue(caller.wait_closed(), "the door kept the line")
        self.assertEqual(self.listener.wait(), 0)
        self.assert_logged_call("User Logon: [DOVE]BOB  Node: 0", "Log Out   : [DOVE]BOB  Node: 0")
        self.assertEqual([r["Name"] for r in harness.user_records(self.door_dir)], ["[DOVE]BOB"])


if __name__ == "__main__":
    unittest.main()
