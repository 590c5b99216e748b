"""A real OpenSSH sshd that a test starts on 127.0.0.1 with a configuration
of its own, and ends when the test does."""

import os
import signal
import subprocess
import time

from orphans import children_of, wait_for_children
from test_browser import wait_port

SSHD = "/usr/sbin/sshd"


def start_sshd(test, config, log_path, port):
    """Starts sshd with `config`, its log in `log_path`, and returns once it
    listens on `port`; the test's cleanup ends it and its helpers."""
    with open(log_path, "w") as log:
        sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config], stdin=subprocess.DEVNULL, stdout=log,
                                stderr=log, start_new_session=True)

    def end():
        # The calls' sshd processes end with their clients; the listener
        # reaps them if it is still there when they do.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and children_of(sshd.pid):
            time.sleep(0.1)
        os.killpg(sshd.pid, signal.SIGTERM)
        try:
            sshd.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(sshd.pid, signal.SIGKILL)
            sshd.wait()
        wait_for_children()
    test.addCleanup(end)
    wait_port(port)
    return sshd
