"""What `quabbler --help`, docs/boards.md and quabbler(6) say about the
caller's line is what the program does: every line setting their tables
name is started as a board would start it, and what the pages claim for it
(the caller gets the title, telnet or untouched bytes, exit code 1 when the
variable is missing) is what happens. A setting a page names that the
program does not run, or one the program runs that no page names, fails."""

import os
import pty
import re
import shutil
import socket
import subprocess
import unittest

import harness

BOARDS_PAGE = os.path.join(harness.SOURCE, "docs", "boards.md")
MAN_PAGE = os.path.join(harness.SOURCE, "docs", "man", "quabbler.6")
TELNET_OFFER = bytes([255, 251, 1])  # IAC WILL ECHO, the first thing a telnet line gets
LINE_KINDS = {"device", "stdio", "socket", "telnet", "rlogin", "tcp", "telnet-tcp"}
# The board that sends its caller over an rlogin line.
RLOGIN_BOARD = "[Board PAGE]\nName=Page Board\nSecret=page-board-secret-0123\nAllow=127.0.0.1\n"
EXIT_PORT_FAILURE = 1


def kind_of(form):
    """The kind of line a QUABBLER_COM<n> value or a table's cell names."""
    form = form.strip().strip("`")
    if form.startswith("/") or "device" in form:
        return "device"
    return form.split(":")[0].lower()


def help_text():
    done = subprocess.run([harness.BIN, "--help"], capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
    return done.stdout.decode("ascii")


def help_forms(text):
    """kind -> what --help says of it, from its lines `  QUABBLER_COM1=<form>  <words>`."""
    forms = {}
    for line in text.splitlines():
        found = re.match(r"^  QUABBLER_COM1=(\S+)\s+(.*)$", line)
        if found:
            forms[kind_of(found.group(1))] = found.group(2)
    return forms


def boards_forms():
    """kind -> the cell "The caller is on" of docs/boards.md's table of forms."""
    lines = open(BOARDS_PAGE, encoding="utf-8").read().splitlines()
    start = lines.index("| `QUABBLER_COM<n>` | The caller is on |")
    forms = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        forms[kind_of(cells[0])] = cells[1]
    return forms


def man_forms():
    """kind -> the paragraph of quabbler(6) under `.B QUABBLER_COM1=<form>`."""
    lines = open(MAN_PAGE, encoding="utf-8").read().replace("\\-", "-").splitlines()
    forms = {}
    for at, line in enumerate(lines):
        found = re.match(r"^\.B QUABBLER_COM1=(\S+)$", line)
        if not found:
            continue
        words = []
        for following in lines[at + 1:]:
            if following.startswith((".TP", ".RE")):
                break
            words.append(following)
        forms[kind_of(found.group(1))] = " ".join(words)
    return forms


def door32_rows():
    """The first cells of docs/boards.md's DOOR32.SYS table of comm types."""
    lines = open(BOARDS_PAGE, encoding="utf-8").read().splitlines()
    start = lines.index("| Comm type, handle | The caller is on |")
    rows = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        rows[cells[0]] = cells[1]
    return rows


def door32_sys(path, comm_type, handle):
    lines = [str(comm_type), str(handle), "38400", "Some BBS 1.0", "7", "Page Reader", "alias", "100", "30", "1", "4"]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


class LinePagesTest(unittest.TestCase):
    def setUp(self):
        self.cwd = harness.door_dir()
        # The directory of the moment: fresh_directory replaces it.
        self.addCleanup(lambda: shutil.rmtree(self.cwd, True))

    def fresh_directory(self):
        shutil.rmtree(self.cwd, True)
        self.cwd = harness.door_dir()

    def door(self, args, **kwargs):
        door = harness.Door(args, self.cwd, **kwargs)
        self.addCleanup(door.close)
        return door

    # --- each kind of line, started as a board starts it -----------------------
    def start_line(self, kind, args=("/PORT:1", "/F:Page", "/L:Reader")):
        """The door on a line of `kind`, named in QUABBLER_COM1; returns the
        door, whose remote side is the caller."""
        args = list(args)
        if kind == "device":
            return self.door(args, caller=True)
        if kind == "stdio":
            master, slave = pty.openpty()
            door = self.door(args, env={"QUABBLER_COM1": "stdio"}, stdio=slave, caller_fd=master)
            door.caller_slave = slave
            return door
        if kind in ("socket", "telnet"):
            ours, theirs = socket.socketpair()
            door = self.door(args, env={"QUABBLER_COM1": "%s:%d" % (kind, theirs.fileno())},
                             pass_fds=[theirs.fileno()], caller_fd=ours.detach())
            theirs.close()
            return door
        if kind == "rlogin":
            with open(os.path.join(self.cwd, "Boards.Ini"), "w") as f:
                f.write(RLOGIN_BOARD)
            os.chmod(os.path.join(self.cwd, "Boards.Ini"), 0o600)
            with socket.socket(socket.AF_INET) as server:
                server.bind(("127.0.0.1", 0))
                server.listen(1)
                board = socket.create_connection(server.getsockname())
                accepted, _ = server.accept()
            fd = accepted.detach()
            door = self.door(args, env={"QUABBLER_COM1": "rlogin:%d" % fd}, pass_fds=[fd], caller_fd=board.detach())
            os.close(fd)
            os.write(door.caller_fd, b"\0page-board-secret-0123\0[PAGE]reader\0ansi/38400\0")
            return door
        if kind in ("tcp", "telnet-tcp"):
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.addCleanup(listener.close)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(10)
            line = "%s:127.0.0.1:%d" % (kind, listener.getsockname()[1])
            door = self.door(args, env={"QUABBLER_COM1": line}, remote_screen=harness.Screen("cp437"))
            connection, _ = listener.accept()
            door.caller_fd = connection.detach()
            return door
        raise AssertionError("no way to start a line of kind " + kind)

    def assert_caller_gets_the_title(self, door, telnet, what):
        door.wait_for("Press Any Key...", side="remote", timeout=20)
        self.assertEqual(bytes(door.remote.raw).startswith(TELNET_OFFER), telnet, what)

    def assert_port_failure(self, door, variable, what):
        self.assertEqual(door.wait_exit(), EXIT_PORT_FAILURE, what)
        messages = harness.log_messages(self.cwd)
        self.assertEqual(messages[-2], "ERROR: Can't Initalize Fossil Port", what)
        self.assertIn(variable + " is not set", messages[-1], what)

    # --- the tests -------------------------------------------------------------
    def test_every_page_names_the_same_lines_and_each_works_as_they_say(self):
        pages = {"--help": help_forms(help_text()), "docs/boards.md": boards_forms(), "quabbler(6)": man_forms()}
        for page, forms in pages.items():
            self.assertEqual(set(forms), LINE_KINDS, page)
        for kind in sorted(LINE_KINDS):
            claims = {page: "telnet" in forms[kind].lower() for page, forms in pages.items()}
            self.assertEqual(len(set(claims.values())), 1, (kind, claims))
            telnet = claims["--help"]
            door = self.start_line(kind)
            self.assert_caller_gets_the_title(door, telnet, kind)
            door.key(b" ", side="remote", settle=0.5)
            door.wait_for("Main Menu", side="remote")
            door.key(b"q", side="remote", settle=0.3)
            self.assertEqual(door.wait_exit(), 0, kind)
            door.close()
            self.fresh_directory()

    def test_a_port_without_its_variable_ends_as_every_page_says(self):
        text = help_text()
        said = re.search(r'without it\s+the start-up ends with exit code (\d+) \("([^"]+)"\)', text)
        self.assertIsNotNone(said, text)
        self.assertEqual(int(said.group(1)), EXIT_PORT_FAILURE)
        self.assertIn("without that variable (or with it empty) the port has no\nline and the start-up ends "
                      "with exit code %d" % EXIT_PORT_FAILURE, open(BOARDS_PAGE, encoding="utf-8").read().lower())
        self.assertIn("ends with exit status %d" % EXIT_PORT_FAILURE, open(MAN_PAGE, encoding="utf-8").read())
        for value in (None, ""):
            door = self.door(["/PORT:1", "/F:No", "/L:Line"], env={} if value is None else {"QUABBLER_COM1": value})
            self.assert_port_failure(door, "QUABBLER_COM1", repr(value))
            reason = harness.log_messages(self.cwd)[-1]
            self.assertIn(said.group(2), reason)
            # The operator's terminal folds the reason between words.
            door.pump(0.3)
            rows = [door.local.row(r).rstrip() for r in range(1, 26)]
            self.assertTrue(any("tcp:<host>:<port>" in row for row in rows), rows)
            self.assertIn(reason, " ".join(rows))
            door.close()
            self.fresh_directory()

    def test_standard_error_in_a_file_gets_the_reason_whole(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUABBLER_COM")}
        with open(os.path.join(self.cwd, "stderr.txt"), "w+b") as stderr:
            done = subprocess.run([harness.BIN, "/PORT:1", "/F:No", "/L:Line"], cwd=self.cwd, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                                  timeout=30, start_new_session=True)
            stderr.seek(0)
            printed = stderr.read().decode("utf-8").splitlines()
        self.assertEqual(done.returncode, EXIT_PORT_FAILURE)
        reason = harness.log_messages(self.cwd)[-1]
        self.assertGreater(len(reason), 80)
        self.assertIn(reason, printed)

    def test_each_door32_comm_type_in_the_table_is_the_line_it_names(self):
        rows = door32_rows()
        self.assertEqual(set(rows), {"0, anything", "1, *n*", "2, -1", "2, *fd*"})
        # 0: a local run at the console, whatever the handle.
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 0, 9)
        door = self.door(["/DOOR32:" + self.cwd])
        door.wait_for("Press Any Key...")
        door.key(b" ", settle=0.5)
        door.wait_for("Main Menu")
        door.key(b"q", settle=0.3)
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn("nobody", rows["0, anything"])
        # 1, n: COM n, the line QUABBLER_COM<n> names; without it exit 1.
        self.assertIn("`QUABBLER_COM<n>`", rows["1, *n*"])
        self.assertIn("exit code %d" % EXIT_PORT_FAILURE, rows["1, *n*"])
        self.fresh_directory()
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 1, 2)
        master, slave = pty.openpty()
        door = self.door(["/DOOR32:" + self.cwd], env={"QUABBLER_COM2": os.ttyname(slave)}, caller_fd=master)
        door.caller_slave = slave
        self.assert_caller_gets_the_title(door, False, "1, 2")
        door.close()
        self.fresh_directory()
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 1, 2)
        self.assert_port_failure(self.door(["/DOOR32:" + self.cwd]), "QUABBLER_COM2", "1, 2 without QUABBLER_COM2")
        # 2, -1: the standard streams; 2, fd: the socket fd.
        self.assertIn("(`stdio`)", rows["2, -1"])
        self.fresh_directory()
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 2, -1)
        master, slave = pty.openpty()
        door = self.door(["/DOOR32:" + self.cwd], stdio=slave, caller_fd=master)
        door.caller_slave = slave
        self.assert_caller_gets_the_title(door, False, "2, -1")
        door.close()
        self.assertIn("(`socket:<fd>`)", rows["2, *fd*"])
        self.fresh_directory()
        ours, theirs = socket.socketpair()
        door32_sys(os.path.join(self.cwd, "DOOR32.SYS"), 2, theirs.fileno())
        door = self.door(["/DOOR32:" + self.cwd], pass_fds=[theirs.fileno()], caller_fd=ours.detach())
        theirs.close()
        self.assert_caller_gets_the_title(door, False, "2, fd")


if __name__ == "__main__":
    unittest.main()
