"""The installed tree a sysop copies into a door directory: the program and
the sysop's tool in bin/, the default files in share/quabbler/, the manual
pages in share/man/, the documentation in share/doc/quabbler/, and a game
that starts there."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

MAN_PAGES = sorted(glob.glob(os.path.join(harness.SOURCE, "docs", "man", "*.[1-9]")))
LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")


def local_links(top):
    """(page, target) for each link to a file in the Markdown pages under
    `top` (the web's addresses left out)."""
    for directory, _, names in os.walk(top):
        for name in names:
            if name.endswith(".md"):
                page = os.path.join(directory, name)
                for target in LINK.findall(harness.read(page).decode("utf-8")):
                    if "://" not in target and not target.startswith("mailto:"):
                        yield page, target


class InstallTest(unittest.TestCase):
    def test_install_then_play_from_a_copy(self):
        prefix = harness.install_build()
        build_dir = harness.build_dir()
        program = os.path.join(prefix, "bin", "quabbler")
        self.assertTrue(os.access(program, os.X_OK))
        shared = os.path.join(prefix, "share", "quabbler")
        self.assertEqual(sorted(os.listdir(shared)), sorted(os.listdir(harness.DATA) + ["contrib"]))

        # Every manual page, in the section its name ends in.
        self.assertIn(os.path.join(harness.SOURCE, "docs", "man", "quabbler.6"), MAN_PAGES)
        self.assertIn(os.path.join(harness.SOURCE, "docs", "man", "quabbler-sysop.8"), MAN_PAGES)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man8", "quabbler-sysop.8")))
        # The sysop's tool beside the program, and its help.
        tool = os.path.join(prefix, "bin", "quabbler-sysop")
        self.assertTrue(os.access(tool, os.X_OK))
        helped = subprocess.run([tool, "--help"], capture_output=True, text=True)
        self.assertEqual(helped.returncode, 0, helped.stderr)
        self.assertIn("check", helped.stdout)
        for page in MAN_PAGES:
            name = os.path.basename(page)
            installed = os.path.join(prefix, "share", "man", "man" + name[-1], name)
            self.assertEqual(harness.read(installed), harness.read(page), name)
        # The documentation, with the pages and pictures the README links to.
        docs = os.path.join(prefix, "share", "doc", "quabbler")
        self.assertEqual(harness.read(os.path.join(docs, "README.md")),
                         harness.read(os.path.join(harness.SOURCE, "README.md")))
        for link in ("docs/boards.md", "docs/images/title.png", "maps/README.md", "contrib/ssh/README.md",
                     "contrib/web/README.md", "docs/man/quabbler.6"):
            self.assertTrue(os.path.isfile(os.path.join(docs, link)), link)
        # Every link of every installed page leads to a file there.
        for page, target in local_links(docs):
            self.assertTrue(os.path.exists(os.path.join(os.path.dirname(page), target)),
                            "%s links to %s" % (os.path.relpath(page, docs), target))
        # The program stands on its own: it looks for nothing in the build tree.
        dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True)
        if dynamic.returncode == 0:
            self.assertNotIn(build_dir, dynamic.stdout)
        shown = subprocess.run([program, "--version"], capture_output=True, text=True)
        self.assertEqual((shown.returncode, shown.stdout), (0, "Quabbler 1.11\n"))

        door_dir = harness.door_dir(data=shared)
        harness.BIN, saved = program, harness.BIN
        try:
            door = harness.Door(["/PORT:0", "/F:Installed", "/L:Sysop"], door_dir)
        finally:
            harness.BIN = saved
        try:
            door.to_main_menu()
            door.key(b"q")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()

    def test_make_install_takes_the_prefix_the_sysop_chooses(self):
        make = shutil.which("make")
        if make is None:
            self.skipTest("make is not installed")
        prefix = os.path.join(tempfile.mkdtemp(prefix="quabbler-make-install-"), "opt quabbler")
        build_dir = harness.build_dir()
        subprocess.run([make, "-C", harness.SOURCE, "install", "BUILD_DIR=" + build_dir, "PREFIX=" + prefix],
                       check=True, stdout=subprocess.DEVNULL, timeout=600)
        for path in ("bin/quabbler", "bin/quabbler-sysop", "share/man/man6/quabbler.6",
                     "share/man/man8/quabbler-sysop.8", "share/quabbler/Quabbler.Lvs",
                     "share/doc/quabbler/README.md"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        # The inetd line and the systemd units that docs/boards/standalone.md
        # points to, as they are in contrib/.
        for path in ("inetd/quabbler.inetd.conf", "systemd/quabbler.socket", "systemd/quabbler@.service"):
            self.assertEqual(harness.read(os.path.join(prefix, "share", "quabbler", "contrib", path)),
                             harness.read(os.path.join(harness.SOURCE, "contrib", path)), path)
        # The programs are stripped: no debugging information, no symbol table.
        readelf = shutil.which("readelf")
        for program in ("bin/quabbler", "bin/quabbler-sysop"):
            installed = os.path.join(prefix, program)
            built = os.path.join(build_dir, os.path.basename(program))
            self.assertLess(os.path.getsize(installed), os.path.getsize(built) // 2, program)
            if readelf:
                sections = subprocess.run([readelf, "-S", installed], capture_output=True, text=True).stdout
                self.assertNotIn(".debug_info", sections, program)
                self.assertNotIn(".symtab", sections, program)
        # The README's copy of the door's files takes them and leaves contrib/.
        door_dir = os.path.join(os.path.dirname(prefix), "door")
        os.makedirs(door_dir)
        copied = subprocess.run("cp '%s'/share/quabbler/*.* '%s'/" % (prefix, door_dir), shell=True)
        self.assertEqual(copied.returncode, 0)
        self.assertEqual(sorted(os.listdir(door_dir)), sorted(os.listdir(harness.DATA)))
        shutil.rmtree(os.path.dirname(prefix), ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
