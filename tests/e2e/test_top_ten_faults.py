"""A top ten or a bulletin that cannot be written costs the caller nothing.

Callers complete level 1 (its walkthrough, on the caller's line) in door
directories where the top ten cannot be rewritten: a directory named
"TopTen.Tmp" in the way, a read-only directory, a full disk (the last two
made by fault_shim.c, since the tests run as root). Each caller's record
holds the level, the caller is told under the box that the score could not
be posted, plays on and leaves normally (exit 0), the log names the file
and the system's reason, the old table stands whole and no temporary is
left behind.

Besides: a "TopTen.Scr" that is a symbolic link to a table shared with
another door stays a link and its target gets the score; temporaries that
crashed processes left are swept; and a call killed between the save of the
record and the rename of the new table leaves the record ahead, which the
caller's next log-on puts right.
"""

import os
import shutil
import signal
import threading
import traceback
import unittest

import calls
import harness
import records
from test_saves import WAIT, call, log_on

SHIM = os.environ.get("FAULT_SHIM")
OLD_TABLE = [("Old Timer", 4000), ("Second Best", 3000)]
NOT_POSTED = "Your score could not be posted."


def write_table(cwd, entries):
    data = b""
    for name, score in entries:
        raw = name.encode("cp437")
        data += bytes([len(raw)]) + raw + bytes(64 - len(raw)) + score.to_bytes(4, "little", signed=True)
    with open(os.path.join(cwd, "TopTen.Scr"), "wb") as f:
        f.write(data + bytes(690 - len(data)))


def shim_env(**settings):
    env = {"LD_PRELOAD": SHIM}
    env.update(settings)
    if os.environ.get("QUABBLER_SANITIZE"):
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def dead_pid():
    pid = os.fork()
    if pid == 0:
        os._exit(0)
    os.waitpid(pid, 0)
    return pid


def play_level_one(door):
    """Logs on, plays level 1 to its goal; returns once the box shows."""
    log_on(door)
    return calls.win_level_1(door, side="remote", timeout=WAIT)


def leave(door):
    door.key(b" ", side="remote", settle=0)
    door.wait_for("Main Menu", side="remote", timeout=WAIT)
    door.key(b"q", side="remote", settle=0)
    door.wait_for("Returning you to your regularly scheduled BBS...", side="remote", timeout=WAIT)
    return door.wait_exit(timeout=WAIT)


def log_on_and_leave(cwd, name, env=None):
    door = call(cwd, 1, name, env)
    try:
        log_on(door)
        door.key(b"q", side="remote", settle=0)
        return door.wait_exit(timeout=WAIT)
    finally:
        door.close()


def messages(cwd):
    return [message for _, message in harness.log_entries(cwd)]


class TopTenFaultsTest(unittest.TestCase):
    def setUp(self):
        self.dirs = []
        self.failures = []

    def tearDown(self):
        if not self.failures:
            for path in self.dirs:
                shutil.rmtree(path, ignore_errors=True)  # kept when a check fails

    def door_dir(self):
        cwd = harness.door_dir()
        self.dirs.append(cwd)
        write_table(cwd, OLD_TABLE)
        return cwd

    def not_posted(self, name, arrange, env, failure):
        """A caller completes level 1 where the table cannot be written."""
        cwd = self.door_dir()
        self.assertEqual(log_on_and_leave(cwd, name), 0)  # the caller and every file exist
        arrange(cwd)
        table = harness.read(os.path.join(cwd, "TopTen.Scr"))
        door = call(cwd, 1, name, env)
        try:
            screen = play_level_one(door)
            self.assertIn(NOT_POSTED, screen.row(15))
            self.assertEqual(leave(door), 0)
        finally:
            door.close()
        r = records.records(cwd)[name]
        self.assertEqual((r["LevelsCompleted"], r["CurrentLevel"]), (1, 2), r)
        expected = 'ERROR: Can\'t Update "TopTen.Scr": %s (score %d of %s not posted)' % (
            failure, r["TotalScore"], name)
        self.assertIn(expected, messages(cwd))
        self.assertEqual(harness.read(os.path.join(cwd, "TopTen.Scr")), table)
        self.assertFalse(os.path.isfile(os.path.join(cwd, "TopTen.Tmp")))
        self.assertEqual([f for f in os.listdir(cwd) if f.endswith(".tmp")], [])
        return cwd

    def directory_in_the_way(self):
        self.not_posted("Blocked Caller", lambda cwd: os.mkdir(os.path.join(cwd, "TopTen.Tmp")), None,
                        'can\'t create "TopTen.Tmp": Is a directory')

    def in_a_read_only_directory(self):
        cwd = self.door_dir()
        name = "Read Only"
        self.assertEqual(log_on_and_leave(cwd, name), 0)
        open(os.path.join(cwd, "TopTen.Lck"), "wb").close()  # as on a board that has seen a completed level
        table = harness.read(os.path.join(cwd, "TopTen.Scr"))
        door = call(cwd, 1, name, shim_env(QUABBLER_READONLY_DIR=cwd))
        try:
            screen = play_level_one(door)
            self.assertIn(NOT_POSTED, screen.row(15))
            self.assertEqual(leave(door), 0)
        finally:
            door.close()
        r = records.records(cwd)[name]
        self.assertEqual(r["LevelsCompleted"], 1, r)
        logged = messages(cwd)
        self.assertIn('ERROR: Can\'t Update "TopTen.Scr": can\'t create "TopTen.Tmp": Permission denied '
                      '(score %d of %s not posted)' % (r["TotalScore"], name), logged)
        bulletins = [m for m in logged if m.startswith('ERROR: Can\'t Write Bulletin "QW_Scores.')]
        self.assertEqual(len(bulletins), 2, logged)
        for m in bulletins:
            self.assertRegex(m, r'can\'t create "QW_Scores\.(Ans|Txt)\.\d+\.tmp": Permission denied$')
        self.assertEqual(harness.read(os.path.join(cwd, "TopTen.Scr")), table)

    def full_disk(self):
        self.not_posted("Disk Full", lambda cwd: None, shim_env(QUABBLER_FAIL="write:TopTen.Tmp:ENOSPC"),
                        'can\'t write "TopTen.Tmp": No space left on device')

    def linked_table(self):
        cwd = self.door_dir()
        shared = self.door_dir()  # another door's directory, which holds the table
        os.rename(os.path.join(cwd, "TopTen.Scr"), os.path.join(shared, "TopTen.Scr"))
        os.symlink(os.path.join(shared, "TopTen.Scr"), os.path.join(cwd, "TopTen.Scr"))
        # Left by crashes: the bulletins' temporaries beside them, the
        # table's beside its target.
        stale = [os.path.join(cwd, "QW_Scores.Ans.%d.tmp" % dead_pid()),
                 os.path.join(cwd, "QW_Scores.Txt.%d.tmp" % dead_pid()), os.path.join(shared, "TopTen.Tmp")]
        for path in stale:
            with open(path, "wb") as f:
                f.write(b"left by a crash")
        door = call(cwd, 1, "Linked Caller")
        try:
            screen = play_level_one(door)
            self.assertNotIn(NOT_POSTED, screen.text())
            self.assertEqual(leave(door), 0)
        finally:
            door.close()
        self.assertTrue(os.path.islink(os.path.join(cwd, "TopTen.Scr")))
        _, table = records.check(cwd)
        r = records.records(cwd)["Linked Caller"]
        self.assertIn(("Linked Caller", r["TotalScore"]), table)
        self.assertTrue(os.path.exists(os.path.join(shared, "TopTen.Lck")))
        for path in stale:
            self.assertFalse(os.path.exists(path), path)

    def killed_between_the_writes(self):
        cwd = self.door_dir()
        name = "Killed Between"
        door = call(cwd, 1, name, shim_env(QUABBLER_KILL_ON="rename:TopTen.Scr:1"))
        try:
            log_on(door)
            calls.start_level(door, side="remote", timeout=WAIT)
            harness.play_walkthrough(door, 1, side="remote")
            self.assertEqual(door.wait_exit(timeout=WAIT), -signal.SIGKILL)
        finally:
            door.close()
        r = records.records(cwd)[name]
        self.assertEqual(r["LevelsCompleted"], 1, r)
        self.assertNotIn(name, dict(records.top_ten(cwd)))
        records.check(cwd, ahead={name})
        self.assertEqual(log_on_and_leave(cwd, name), 0)
        _, table = records.check(cwd)
        self.assertIn((name, r["TotalScore"]), table)

    def guarded(self, work):
        try:
            work()
        except Exception:
            self.failures.append("%s: %s" % (work.__name__, traceback.format_exc()))

    def test_a_table_that_cannot_be_written_costs_the_caller_nothing(self):
        work = [self.directory_in_the_way, self.linked_table]
        if SHIM:
            work += [self.in_a_read_only_directory, self.full_disk, self.killed_between_the_writes]
        threads = [threading.Thread(target=self.guarded, args=(w,)) for w in work]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(self.failures, [], "\n".join(self.failures) + "\nkept: %r" % self.dirs)


if __name__ == "__main__":
    unittest.main()
