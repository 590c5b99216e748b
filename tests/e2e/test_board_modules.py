"""The boards that send callers today, each as it calls: ENiGMA½'s
combatnet and goldmine through the npm rlogin client they use, Synchronet's
rlogin_gate and a board that sends the user names reversed as raw bytes
(door_party and archaicnet, through sshd: test_board_ssh.py). Each row's handshake is checked byte for byte before the door
reads it; each stores its caller under the board's tag, and a board that
claims another's tag is refused."""

import os
import re
import shutil
import socket
import subprocess
import time
import unittest

import harness

CLIENTS = os.path.join(harness.SOURCE, "tests", "e2e", "board_clients")
SYSOP = os.environ.get("QUABBLER_SYSOP", os.path.join(harness.build_dir(), "quabbler-sysop"))
WAIT = 30.0
DOVE_SECRET = "dove-nest-secret-0123"
OWL_SECRET = "owl-roost-secret-4567"
BOARDS_INI = """[Board DOVE]
Name=Dove's Nest
Secret=%s
Allow=127.0.0.1

[Board OWL]
Secret=%s
Allow=127.0.0.1

[Board GOLD]
Name=Gold Mine
Proof=address
Allow=127.0.0.1

[Board SILVER]
Proof=address
Allow=127.0.0.2

[Board WIDE]
Proof=address
Allow=127.0.0.0/8
""" % (DOVE_SECRET, OWL_SECRET)


def node_ready():
    return shutil.which("node") is not None and os.path.isdir(os.path.join(CLIENTS, "node_modules", "rlogin"))


def peek_handshake(conn, timeout=WAIT):
    """The handshake's bytes as they stand on the socket, left there for
    the door to read: up to the fourth NUL."""
    deadline = time.monotonic() + timeout
    conn.settimeout(1.0)
    while time.monotonic() < deadline:
        try:
            data = conn.recv(1024, socket.MSG_PEEK)
        except socket.timeout:
            continue
        if data.count(b"\0") >= 4:
            return data[:[i for i, b in enumerate(data) if b == 0][3] + 1]
        time.sleep(0.02)
    raise AssertionError("no whole handshake came")


class BoardCalls(harness.DoorTest):
    """A listener that stands for the rlogin service: each connection it
    accepts is handed to a new door as its rlogin line."""

    def setUp(self):
        super().setUp()
        self.addCleanup(shutil.rmtree, self.cwd, True)
        path = os.path.join(self.cwd, "Boards.Ini")
        with open(path, "w") as f:
            f.write(self.boards_ini())
        os.chmod(path, 0o600)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.listener.settimeout(WAIT)
        self.addCleanup(self.listener.close)
        self.port = self.listener.getsockname()[1]

    def boards_ini(self):
        return BOARDS_INI

    def client(self, arguments):
        """call.js with the caller's side on a socket pair: the test's end
        is returned to be the door's remote screen."""
        ours, theirs = socket.socketpair()
        process = subprocess.Popen(["node", os.path.join(CLIENTS, "call.js")] + arguments, cwd=CLIENTS,
                                   stdin=theirs, stdout=theirs, stderr=subprocess.PIPE)
        theirs.close()

        def end():
            if process.poll() is None:
                process.kill()
            process.wait()
            process.stderr.close()
        self.addCleanup(end)
        return ours.detach(), process

    def answer(self, caller_fd, expected, screen="cp437"):
        """The connection the client made, checked and handed to the door."""
        conn, _ = self.listener.accept()
        self.assertEqual(peek_handshake(conn), expected)
        fd = conn.detach()
        door = self.start(["/PORT:1"], env={"QUABBLER_COM1": "rlogin:%d" % fd}, pass_fds=[fd],
                          caller_fd=caller_fd, remote_screen=harness.Screen(screen))
        os.close(fd)
        return door

    def raw_call(self, data, source="127.0.0.1"):
        board = socket.socket()
        board.bind((source, 0))
        board.connect(("127.0.0.1", self.port))
        board.sendall(data)
        return self.answer(board.detach(), data)

    # The npm rlogin client takes the door's answering NUL itself; a raw
    # connection and the SSH stream see it.
    nul = b"\0"

    def plays(self, door, tag_record, charset_key=None):
        if charset_key is not None:
            door.wait_for("Which line looks right?", side="remote")
            door.key(charset_key, side="remote", settle=0.3)
        door.wait_for("Press Any Key...", side="remote")
        self.assertEqual(door.remote.raw[:len(self.nul)], self.nul)
        self.assertIn("User: " + tag_record, door.local.row(24))
        door.to_main_menu(side="remote")
        self.assertEqual(door.quit_from_main_menu(), 0)

    def refused(self, door, said, logged):
        door.wait_for(said, side="remote")
        self.assertEqual(door.wait_exit(), 1)
        self.assertEqual(re.sub(rb"\x1b\[[0-9;]*m", b"", bytes(door.remote.raw)),
                         self.nul + b"Quabbler: " + said.encode() + b"\r\n")
        self.assertEqual(harness.log_messages(self.cwd)[-1], logged)

    def records(self):
        return [r["Name"] for r in harness.user_records(self.cwd)]


@unittest.skipUnless(node_ready(), "node and tests/e2e/board_clients' packages (scripts/install-deps) are needed")
class RloginModulesTest(BoardCalls):
    nul = b""

    def test_combatnet_sends_its_secret_and_its_caller_chooses_the_character_set(self):
        rlogin = ["rlogin", "127.0.0.1", str(self.port), DOVE_SECRET, "[DOVE]bob", "unknown", "57600"]
        fd, _ = self.client(rlogin)
        door = self.answer(fd, b"\0" + DOVE_SECRET.encode() + b"\0[DOVE]bob\0unknown/57600\0")
        # The terminal field tells nothing: the question, answered with one key.
        self.plays(door, "[DOVE]BOB", charset_key=b"1")
        # Again: the kept answer, and a moment to ask for the question again.
        fd, _ = self.client(rlogin)
        door = self.answer(fd, b"\0" + DOVE_SECRET.encode() + b"\0[DOVE]bob\0unknown/57600\0", screen="utf-8")
        door.wait_for("Press C to choose how the screens are drawn", side="remote")
        self.assertNotIn("Which line looks right?", door.remote.text())
        door.key(b"c", side="remote", settle=0.3)
        self.plays(door, "[DOVE]BOB", charset_key=b"2")
        self.assertIn("\u2502".encode(), bytes(door.remote.raw))  # now UTF-8
        keys = harness.read(os.path.join(self.cwd, "Quabbler.Pwd"))
        self.assertEqual(keys, b"\tutf8\t[DOVE]BOB\n")
        # The sysop clears it: the next call is asked again.
        cleared = subprocess.run([SYSOP, "--dir", self.cwd, "charset", "[DOVE]BOB", "--clear"], capture_output=True,
                                 timeout=60)
        self.assertEqual(cleared.returncode, 0, cleared.stderr)
        self.assertEqual(cleared.stdout, b"\"[DOVE]BOB\" is asked again at the next log-on how the screens are drawn.\n")
        fd, _ = self.client(rlogin)
        door = self.answer(fd, b"\0" + DOVE_SECRET.encode() + b"\0[DOVE]bob\0unknown/57600\0")
        self.plays(door, "[DOVE]BOB", charset_key=b"1")
        self.assertEqual(self.records(), ["[DOVE]BOB"])
        # OWL, a board of the same address with a secret of its own,
        # claiming DOVE's tag.
        fd, _ = self.client(["rlogin", "127.0.0.1", str(self.port), OWL_SECRET, "[DOVE]bob", "unknown", "57600"])
        door = self.answer(fd, b"\0" + OWL_SECRET.encode() + b"\0[DOVE]bob\0unknown/57600\0")
        self.refused(door, "the board's secret is wrong.",
                     'rlogin Refused: from 127.0.0.1, user "[DOVE]bob" (wrong secret for DOVE)')
        self.assertEqual(self.records(), ["[DOVE]BOB"])
        log = harness.read(os.path.join(self.cwd, "Quabbler.Log"))
        for secret in (DOVE_SECRET, OWL_SECRET):
            self.assertNotIn(secret.encode(), log)

    def test_goldmine_is_proven_by_its_address_alone(self):
        for terminal, sent in [("", b"/"), ("xtrn=quabbler", b"xtrn=quabbler/")]:
            with self.subTest(terminal=terminal):
                fd, _ = self.client(["rlogin", "127.0.0.1", str(self.port), "ann", "[GOLD]ann", terminal, ""])
                door = self.answer(fd, b"\0ann\0[GOLD]ann\0" + sent + b"\0")
                # Neither field tells the character set: asked the first time.
                self.plays(door, "[GOLD]ANN", charset_key=b"1" if not terminal else None)
        self.assertEqual(self.records(), ["[GOLD]ANN"])
        # A board at another address claiming GOLD's neighbour's tag, and a
        # range too wide to prove a board.
        for tag, logged in [(b"SILVER", "address not allowed for SILVER (Proof=address takes ranges of at most 8 addresses)"),
                            (b"WIDE", "address not allowed for WIDE (Proof=address takes ranges of at most 8 addresses)")]:
            with self.subTest(tag=tag):
                fd, _ = self.client(["rlogin", "127.0.0.1", str(self.port), "ann", "[%s]ann" % tag.decode(), "", ""])
                door = self.answer(fd, b"\0ann\0[" + tag + b"]ann\0/\0")
                self.refused(door, "calls from this address are not allowed.",
                             'rlogin Refused: from 127.0.0.1, user "[%s]ann" (%s)' % (tag.decode(), logged))
        self.assertEqual(self.records(), ["[GOLD]ANN"])



class RawFormsTest(BoardCalls):
    def test_synchronet_and_the_reversed_form_and_what_does_not_fit(self):
        secret = DOVE_SECRET.encode()
        # Synchronet's rlogin_gate, any text the sysop sets as the secret.
        door = self.raw_call(b"\0" + secret + b"\0[DOVE]carol\0ansi-bbs/38400\0")
        self.plays(door, "[DOVE]CAROL")
        # SyncTERM's "RLogin Reversed": told apart by where [TAG]alias stands.
        door = self.raw_call(b"\0[DOVE]dave\0" + secret + b"\0ansi-bbs/38400\0")
        self.plays(door, "[DOVE]DAVE")
        cases = [
            # DOVE's secret claiming SILVER's tag, from another address.
            (b"\0" + secret + b"\0[SILVER]carol\0ansi-bbs/38400\0", "calls from this address are not allowed.",
             'rlogin Refused: from 127.0.0.1, user "[SILVER]carol" (address not allowed for SILVER '
             '(Proof=address takes ranges of at most 8 addresses))'),
            # Reversed with a wrong secret: the secret-like field is never logged.
            (b"\0[DOVE]dave\0not-the-secret-xyz\0ansi-bbs/38400\0", "the board's secret is wrong.",
             'rlogin Refused: from 127.0.0.1, user "[DOVE]dave" (wrong secret for DOVE)'),
            # Neither is [TAG]alias: neither is logged.
            (b"\0" + secret + b"\0carol\0ansi-bbs/38400\0", "the user name must be [TAG]alias.",
             "rlogin Refused: from 127.0.0.1 (no [TAG]alias)"),
            # 58 bytes of alias fill a record with [DOVE]; 59 do not.
            (b"\0" + secret + b"\0[DOVE]" + b"x" * 59 + b"\0ansi-bbs/38400\0", "the alias is too long.",
             'rlogin Refused: from 127.0.0.1, user "[DOVE]' + "x" * 34 +
             '" ("[DOVE]" and the alias are longer than the 64 characters of a record)'),
        ]
        for data, said, logged in cases:
            with self.subTest(logged):
                self.refused(self.raw_call(data), said, logged)
        door = self.raw_call(b"\0" + secret + b"\0[DOVE]" + b"y" * 58 + b"\0ansi-bbs/38400\0")
        self.plays(door, "[DOVE]" + "Y" * 18)
        self.assertEqual(self.records(), ["[DOVE]CAROL", "[DOVE]DAVE", "[DOVE]" + "Y" * 58])
        log = harness.read(os.path.join(self.cwd, "Quabbler.Log"))
        for secret_text in (secret, b"not-the-secret-xyz"):
            self.assertNotIn(secret_text, log)

    def test_a_boards_file_others_may_read_lets_no_board_in(self):
        os.chmod(os.path.join(self.cwd, "Boards.Ini"), 0o644)
        door = self.raw_call(b"\0" + DOVE_SECRET.encode() + b"\0[DOVE]carol\0ansi-bbs/38400\0")
        self.refused(door, "this board is not known here.",
                     'rlogin Refused: from 127.0.0.1, user "[DOVE]carol" (unknown board tag "DOVE"; '
                     '"Boards.Ini" may be read or written by others than the door\'s user)')
        checked = subprocess.run([SYSOP, "--dir", self.cwd, "check"], capture_output=True, timeout=60)
        self.assertIn(b"chmod 600 Boards.Ini", checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main()
