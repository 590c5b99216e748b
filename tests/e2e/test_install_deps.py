"""What the newcomer's two commands install: `make play` only what building
and playing need, `make test` the test programs too, and no service that a
newly installed package brings is left to start or enabled. The script runs
against stand-ins for dpkg, apt-get and systemctl that record what they are
asked (nothing is installed or removed on the machine)."""

import os
import stat
import subprocess
import tempfile
import unittest

import harness

SCRIPT = os.path.join(harness.SOURCE, "scripts", "install-deps")
BUILD = {"cmake", "g++", "make", "pkg-config", "libgtest-dev", "libncurses-dev", "libtelnet-dev", "zlib1g-dev",
         "libsodium-dev"}
TEST_ONLY = {"python3-pyte", "faketime", "binkd", "openssh-server", "openssh-client", "websocketd", "telnet", "chromium",
             "systemd", "openbsd-inetd", "nodejs", "npm"}

# The files of the packages that bring a service, as dpkg lists them.
PACKAGE_FILES = {
    "openssh-server": ["/lib/systemd/system/ssh.service", "/lib/systemd/system/ssh.socket",
                       "/lib/systemd/system/ssh@.service", "/etc/init.d/ssh", "/usr/sbin/sshd"],
    "binkd": ["/lib/systemd/system/binkd.service", "/etc/init.d/binkd", "/usr/sbin/binkd"],
}

STAND_INS = {
    # Nothing is installed; -L lists a package's files.
    "dpkg-query": """
if [ "$1" = -L ]; then
  case "$2" in
%s
  esac
  exit 0
fi
exit 1
""" % "\n".join("    %s) printf '%%s\\n' %s ;;" % (p, " ".join(f)) for p, f in PACKAGE_FILES.items()),
    # apt-get records its arguments and what the policy says of a start then.
    "apt-get": """
echo "apt-get $*" >> "$RECORD"
if [ -x "$QUABBLER_POLICY_RC_D" ]; then "$QUABBLER_POLICY_RC_D" ssh start; echo "policy $?" >> "$RECORD"; fi
""",
    "systemctl": 'echo "systemctl $*" >> "$RECORD"\n',
    "update-rc.d": 'echo "update-rc.d $*" >> "$RECORD"\n',
    "npm": 'echo "npm $*" >> "$RECORD"\n',
    "id": 'echo 0\n',
}


class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quabbler-deps-")
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        for name, body in STAND_INS.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, stat.S_IRWXU)
        self.record = os.path.join(self.dir, "record")
        self.policy = os.path.join(self.dir, "policy-rc.d")
        self.env = dict(os.environ, PATH=bin_dir + ":/usr/bin:/bin", RECORD=self.record,
                        QUABBLER_POLICY_RC_D=self.policy)

    def run_script(self, *args):
        done = subprocess.run(["sh", SCRIPT] + list(args), env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = harness.read(self.record).decode().splitlines() if os.path.exists(self.record) else []
        return done.stdout, lines

    def installed(self, lines):
        """The packages apt-get was asked to install."""
        asked = [line.split()[4:] for line in lines if line.startswith("apt-get install -y --no-install-recommends")]
        self.assertEqual(len(asked), 1, lines)
        return set(asked[0])

    def test_play_installs_only_what_building_needs(self):
        _, lines = self.run_script("play")
        self.assertEqual(self.installed(lines), BUILD)
        self.assertFalse([line for line in lines if line.startswith("npm ")], lines)
        listed, _ = self.run_script("--list", "play")
        self.assertEqual(set(listed.split()), BUILD)

    def test_test_installs_the_rest_and_leaves_no_new_service_enabled(self):
        _, lines = self.run_script("test")
        self.assertEqual(self.installed(lines), BUILD | TEST_ONLY - {"nodejs", "npm"} | {"python3"})
        # No service could start while the packages installed, and the
        # policy that kept them from it is gone again.
        self.assertIn("policy 101", lines)
        self.assertFalse(os.path.exists(self.policy))
        disabled = {line.split()[-1] for line in lines if line.startswith("systemctl disable")}
        self.assertEqual(disabled, {"ssh.service", "ssh.socket", "binkd.service"})
        self.assertIn("update-rc.d ssh disable", lines)
        self.assertIn("update-rc.d binkd disable", lines)

    def test_a_policy_the_machine_has_is_left_as_it_is(self):
        with open(self.policy, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(self.policy, stat.S_IRWXU)
        _, lines = self.run_script("test")
        self.assertIn("policy 0", lines)
        self.assertEqual(harness.read(self.policy), b"#!/bin/sh\nexit 0\n")

    def test_the_make_targets_ask_for_their_own_lists(self):
        for target, wanted, unwanted in (("play", "scripts/install-deps play", "scripts/install-deps test"),
                                         ("test", "scripts/install-deps test", None),
                                         ("test-sanitize", "scripts/install-deps test", None)):
            with self.subTest(target=target):
                done = subprocess.run(["make", "-n", "-C", harness.SOURCE, target, "BUILD_DIR=" + self.dir + "/b",
                                       "SANITIZE_DIR=" + self.dir + "/s"],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(wanted, done.stdout)
                if unwanted:
                    self.assertNotIn(unwanted, done.stdout)


if __name__ == "__main__":
    unittest.main()
