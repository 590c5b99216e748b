"""The installed tree a sysop copies into a door directory: the program in
bin/, the default files in share/quabbler/, and a game that starts there."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness


class InstallTest(unittest.TestCase):
    def test_install_then_play_from_a_copy(self):
        prefix = tempfile.mkdtemp(prefix="quabbler-prefix-")
        build_dir = os.path.dirname(os.path.abspath(harness.BIN))
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, "bin", "quabbler")
        self.assertTrue(os.access(program, os.X_OK))
        shared = os.path.join(prefix, "share", "quabbler")
        self.assertEqual(sorted(os.listdir(shared)), sorted(os.listdir(harness.DATA)))

        door_dir = tempfile.mkdtemp(prefix="quabbler-door-")
        for name in os.listdir(shared):
            shutil.copy(os.path.join(shared, name), door_dir)
        harness.BIN, saved = program, harness.BIN
        try:
            door = harness.Door(["/PORT:0", "/F:Installed", "/L:Sysop"], door_dir)
        finally:
            harness.BIN = saved
        try:
            door.wait_for("Press Any Key...")
            door.key(b" ", settle=0.5)
            door.wait_for("Main Menu")
            door.key(b"q")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()


if __name__ == "__main__":
    unittest.main()
