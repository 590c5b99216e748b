"""The shipped systemd units as systemd itself judges them: each service's
exposure in `systemd-analyze security` is 2.0 or lower ("OK" or better),
and each socket and its service pass `systemd-analyze verify`."""

import os
import re
import shutil
import subprocess
import unittest

import harness
from test_standalone import CONTRIB, localised_units

HIGHEST_EXPOSURE = 2.0
# The pairs shipped: each socket starts its template service.
PAIRS = [("quabbler.socket", "quabbler@.service"),
         ("quabbler-rlogin.socket", "quabbler-rlogin@.service"),
         ("quabbler-rlogin-ssh.socket", "quabbler-rlogin-ssh@.service")]


@unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
class ServiceSandboxTest(unittest.TestCase):
    def setUp(self):
        self.door_dir = harness.door_dir()
        self.addCleanup(shutil.rmtree, self.door_dir, True)
        self.units = localised_units(self.door_dir)
        self.addCleanup(shutil.rmtree, self.units, True)

    def analyze(self, *arguments):
        return subprocess.run(["systemd-analyze", *arguments], capture_output=True, text=True, timeout=120)

    def test_every_shipped_unit_is_one_of_a_pair(self):
        shipped = sorted(n for n in os.listdir(os.path.join(CONTRIB, "systemd")))
        self.assertEqual(shipped, sorted(n for pair in PAIRS for n in pair))

    def test_each_service_is_exposed_at_most_ok(self):
        for _, service in PAIRS:
            with self.subTest(service=service):
                # A template is rated through one of its instances.
                instance = service.replace("@.", "@127.0.0.1:2323.")
                path = os.path.join(self.units, instance)
                shutil.copy(os.path.join(self.units, service), path)
                rated = self.analyze("security", "--offline=yes", "--no-pager", path)
                report = rated.stdout + rated.stderr
                found = re.search(r"Overall exposure level for \S+: (\d+\.\d)", report)
                self.assertIsNotNone(found, report)
                self.assertLessEqual(float(found.group(1)), HIGHEST_EXPOSURE, report)

    def directives(self, name):
        found = {}
        with open(os.path.join(self.units, name)) as f:
            for line in f:
                if "=" in line and not line.startswith("#"):
                    key, value = line.rstrip("\n").split("=", 1)
                    found.setdefault(key, []).append(value)
        return found

    def test_each_socket_limits_its_calls_and_each_service_writes_only_the_door_directory(self):
        for socket_unit, service in PAIRS:
            with self.subTest(socket=socket_unit):
                limits = self.directives(socket_unit)
                self.assertEqual(limits["Accept"], ["yes"])
                total, per_source = int(limits["MaxConnections"][0]), int(limits["MaxConnectionsPerSource"][0])
                self.assertTrue(0 < per_source < total, limits)
                sandbox = self.directives(service)
                self.assertEqual(sandbox["ReadWritePaths"], [self.door_dir])
                self.assertEqual(sandbox["WorkingDirectory"], [self.door_dir])
                self.assertNotIn(sandbox["User"], (["root"], ["0"]))

    def test_each_pair_verifies(self):
        for socket_unit, service in PAIRS:
            with self.subTest(socket=socket_unit):
                verified = self.analyze("verify", os.path.join(self.units, socket_unit),
                                        os.path.join(self.units, service))
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)


if __name__ == "__main__":
    unittest.main()
