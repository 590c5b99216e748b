"""The program introduces itself: --help and --version on standard output
with exit code 0, anywhere, touching neither the terminal nor any file; and
its manual page quabbler(6)."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

PAGE = os.path.join(harness.SOURCE, "docs", "man", "quabbler.6")


def run_in_empty_directory(test, arguments, **kwargs):
    """Runs the program with no terminal at all, in an empty directory that
    must stay empty."""
    cwd = tempfile.mkdtemp(prefix="quabbler-help-")
    test.addCleanup(shutil.rmtree, cwd, True)
    done = subprocess.run([harness.BIN] + arguments, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=20, start_new_session=True, **kwargs)
    test.assertEqual(os.listdir(cwd), [], "files made by " + " ".join(arguments))
    return done


class HelpTest(unittest.TestCase):
    def test_help_names_everything_a_sysop_sets_up(self):
        done = run_in_empty_directory(self, ["--help"])
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, b"")
        text = done.stdout.decode("ascii")
        for wanted in ("/PORT:", "/DROP:", "/DOR:", "/CHAIN:", "/DOOR32:", "/LINE:", "/Min:", "/Baud:",
                       "DOOR.SYS", "DOOR32.SYS", "DORINFO", "CHAIN.TXT",
                       "QUABBLER_COM1=/dev/ttyUSB0", "QUABBLER_COM1=stdio", "QUABBLER_COM1=socket:3",
                       "QUABBLER_COM1=telnet:3", "QUABBLER_COM1=tcp:127.0.0.1:5000",
                       "QUABBLER_COM1=telnet-tcp:", "Quabbler.Lvs", "Quabbler.Usr", "TopTen.Scr",
                       "Quabbler.Log", "QW_Scores.Ans", "Exit codes:", "  255 "):
            self.assertIn(wanted, text)

    def test_version(self):
        done = run_in_empty_directory(self, ["--version"])
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"Quabbler 1.11\n", b""))

    def test_help_leaves_the_terminal_alone(self):
        # On the sysop's own terminal: no screen taken over, settings kept.
        door = harness.Door(["--help"], harness.door_dir(with_data=False))
        try:
            self.assertEqual(door.wait_exit(), 0)
            self.assertIn(b"Exit codes:", bytes(door.local.raw))
            self.assertNotIn(b"\x1b[?1049h", bytes(door.local.raw))  # no alternate screen
            self.assertEqual(door.console_settings(), door.saved_console)
        finally:
            door.close()

    def test_the_manual_page_renders(self):
        man = shutil.which("man")
        groff = shutil.which("groff")
        if man is None and groff is None:
            self.skipTest("neither man nor groff is installed")
        if groff is not None:
            # Every warning counts: a page that renders with warnings is broken.
            checked = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", PAGE], capture_output=True, timeout=60)
            self.assertEqual((checked.returncode, checked.stderr), (0, b""))
        if man is not None:
            environment = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80", LANG="C.UTF-8")
            shown = subprocess.run([man, "-l", PAGE], capture_output=True, env=environment, timeout=60)
            self.assertEqual(shown.returncode, 0, shown.stderr)
            text = shown.stdout.decode("utf-8")
        else:
            shown = subprocess.run([groff, "-man", "-Tascii", PAGE], capture_output=True, timeout=60)
            text = shown.stdout.decode("ascii", "replace")
        text = text.replace("\u2010", "-")  # hyphens as man may print them
        for wanted in ("QUABBLER(6)", "NAME", "SYNOPSIS", "OPTIONS", "DROP FILES", "ENVIRONMENT", "FILES",
                       "EXIT STATUS", "QUABBLER_COM1=/dev/ttyUSB0", "QUABBLER_COM1=telnet:3", "DOOR32.SYS",
                       "CHAIN.TXT", "Quabbler.Log", "Level Play:",
                       "QUABBLER_COM1=\"/dev/ttyUSB0\" cannot be opened: Permission denied (node 3)",
                       "quabbler-sysop(8)"):
            self.assertIn(wanted, text)


if __name__ == "__main__":
    unittest.main()
