"""Processes that a test's programs leave behind. A browser's or sshd's
helpers outlive the process that started them; the test process takes them
over (a child subreaper) and waits for them itself, so that none is left
running or unwaited for, whatever the machine's first process does with
orphans."""

import ctypes
import os
import signal
import time

PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Orphaned descendants of this process become its children."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl")


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def _state_and_group(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[2])
    except (OSError, IndexError, ValueError):
        return None


def end_group(group, timeout=10.0):
    """Kills process group `group` and waits until none of it runs, reaping
    its processes that are this process's children (started or adopted)."""
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + timeout
    while True:
        running = False
        for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
            found = _state_and_group(pid)
            if not found or found[1] != group:
                continue
            if found[0] == "Z":
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass  # another's to wait for
            else:
                running = True
        if not running or time.monotonic() > deadline:
            return
        time.sleep(0.05)


def wait_for_children(timeout=10.0):
    """Waits for every child of this process, ending any still there after
    `timeout`; call it when the test's own children are waited for."""
    deadline = time.monotonic() + timeout
    for pid in children_of(os.getpid()):
        try:
            while os.waitpid(pid, os.WNOHANG)[0] == 0:
                if time.monotonic() > deadline:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                    break
                time.sleep(0.05)
        except ChildProcessError:
            pass
