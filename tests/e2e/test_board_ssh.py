"""ENiGMA½'s door_party and archaicnet as they call: each board an account
of its own on a real sshd started here on 127.0.0.1, a password log-in by
the npm ssh2 client, forwardOut to the rlogin port and the module's own
handshake bytes; the door knows each board by the account that carried the
call (Proof=ssh)."""

import os
import secrets
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import free_port
from orphans import adopt_orphans
from sshd import SSHD, start_sshd
from test_board_modules import BOARDS_INI, WAIT, BoardCalls, node_ready



def shipped_board_block(account, port):
    with open(os.path.join(harness.SOURCE, "contrib", "ssh", "board.conf")) as f:
        text = f.read()
    return text.replace("Match User board-dove\n", "Match User %s\n" % account).replace("127.0.0.1:5513",
                                                                                        "127.0.0.1:%d" % port)


@unittest.skipUnless(node_ready(), "node and tests/e2e/board_clients' packages (scripts/install-deps) are needed")
@unittest.skipUnless(os.geteuid() == 0, "sshd logs a board's account in only as root")
class SshModulesTest(BoardCalls):
    """door_party and archaicnet: each board an account of its own on a real
    sshd, with contrib/ssh/board.conf as it ships (account and port
    localised), a password log-in by the npm ssh2 client and forwardOut to
    the rlogin port."""

    def boards_ini(self):
        self.accounts = {"PARTY": "qbp" + secrets.token_hex(3), "ARCH": "qba" + secrets.token_hex(3)}
        return BOARDS_INI + "".join("\n[Board %s]\nProof=ssh\nAccount=%s\n" % (tag, account)
                                    for tag, account in self.accounts.items())

    def setUp(self):
        super().setUp()
        self.assertTrue(os.access(SSHD, os.X_OK), "openssh-server is not installed")
        self.work = tempfile.mkdtemp(prefix="quabbler-boards-ssh-")
        self.addCleanup(shutil.rmtree, self.work, True)
        adopt_orphans()
        self.passwords = {}
        for tag, account in self.accounts.items():
            subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", account],
                           check=True, timeout=30)
            self.addCleanup(subprocess.run, ["userdel", account], timeout=30)
            self.passwords[tag] = "pw-" + secrets.token_hex(8)
            subprocess.run(["chpasswd"], input=("%s:%s\n" % (account, self.passwords[tag])).encode(), check=True,
                           timeout=30)
        self.start_sshd()

    def start_sshd(self):
        if not os.path.isdir("/run/sshd"):
            os.makedirs("/run/sshd", 0o755)
        # Left in place: the sshd of another test running at the same time
        # needs it for every connection it accepts.
        host_key = os.path.join(self.work, "host_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host_key], check=True, timeout=30)
        self.ssh_port = free_port()
        blocks = "".join(shipped_board_block(account, self.port) for account in self.accounts.values())
        config = os.path.join(self.work, "sshd_config")
        with open(config, "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s\nPidFile none\nUsePAM yes\n"
                    "PubkeyAuthentication no\nKbdInteractiveAuthentication no\nPasswordAuthentication no\n"
                    "PermitRootLogin no\nAllowUsers %s\n%s"
                    % (self.ssh_port, host_key, " ".join(self.accounts.values()), blocks))
        self.sshd_log = os.path.join(self.work, "sshd.log")
        start_sshd(self, config, self.sshd_log, self.ssh_port)

    def ssh_call(self, board, tag, to_port=None):
        handshake = b"\0bob\0[" + tag.encode() + b"]bob\0ansi\0"  # door_party's own bytes
        fd, process = self.client(["ssh", "127.0.0.1", str(self.ssh_port), self.accounts[board],
                                   self.passwords[board], "127.0.0.1", str(to_port or self.port), handshake.hex()])
        return fd, process, handshake

    def test_each_board_comes_through_its_own_account_and_no_other_boards(self):
        fd, _, handshake = self.ssh_call("PARTY", "PARTY")
        self.plays(self.answer(fd, handshake), "[PARTY]BOB")
        fd, _, handshake = self.ssh_call("ARCH", "ARCH")
        self.plays(self.answer(fd, handshake), "[ARCH]BOB")
        self.assertEqual(self.records(), ["[PARTY]BOB", "[ARCH]BOB"])
        # PARTY's account claiming ARCH's tag; the same bytes straight to the
        # port from this machine, through no account of a board.
        fd, _, handshake = self.ssh_call("PARTY", "ARCH")
        self.refused(self.answer(fd, handshake), "this call did not come through the board's SSH account.",
                     'rlogin Refused: from 127.0.0.1, user "[ARCH]bob" (not from the account %s of ARCH '
                     '(opened by %s))' % (self.accounts["ARCH"], self.accounts["PARTY"]))
        self.refused(self.raw_call(b"\0bob\0[PARTY]bob\0ansi\0"),
                     "this call did not come through the board's SSH account.",
                     'rlogin Refused: from 127.0.0.1, user "[PARTY]bob" (not from the account %s of PARTY '
                     '(opened by root))' % self.accounts["PARTY"])
        # The account opens no other port.
        _, process, _ = self.ssh_call("PARTY", "PARTY", to_port=self.ssh_port)
        process.wait(timeout=WAIT)
        self.assertNotEqual(process.returncode, 0)
        self.assertIn(b"forwardOut", process.stderr.read())
        self.assertEqual(self.records(), ["[PARTY]BOB", "[ARCH]BOB"])


if __name__ == "__main__":
    unittest.main()
