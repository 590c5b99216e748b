"""A test that cannot run here is reported skipped, with its reason, never
passed: run_script.py's exit codes and kept reasons for scripts that pass,
fail, skip in part or skip whole, and a CTest test of its own for each
method a decorator may skip."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

import harness

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_script.py")
SKIPPED = 77

SCRIPT = textwrap.dedent('''\
    import unittest

    class Cases(unittest.TestCase):
        def test_passes(self):
            pass

        @unittest.skipIf(True, "no such program here")
        def test_skipped(self):
            pass

        def test_fails(self):
            self.fail("wrong")
    ''')

# (what is run, exit code, reasons kept)
CASES = [
    (["--only", "test_passes"], 0, []),
    (["--only", "test_skipped"], SKIPPED, ["t.x: Cases.test_skipped: no such program here"]),
    (["--only", "test_passes,test_skipped"], SKIPPED, ["t.x: Cases.test_skipped: no such program here"]),
    (["--only", "test_fails,test_skipped"], 1, ["t.x: Cases.test_skipped: no such program here"]),
    (["--except", "test_fails"], SKIPPED, ["t.x: Cases.test_skipped: no such program here"]),
    (["--only", "test_nothing"], 1, []),
]


class SkipReportsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quabbler-skips-")
        self.script = os.path.join(self.dir, "cases.py")
        with open(self.script, "w") as f:
            f.write(SCRIPT)
        self.reasons = os.path.join(self.dir, "reasons")

    def run_cases(self, args):
        done = subprocess.run([sys.executable, RUNNER, self.reasons, "t.x", self.script] + args,
                              capture_output=True, text=True, timeout=60)
        path = os.path.join(self.reasons, "t.x.txt")
        kept = harness.read(path).decode().splitlines() if os.path.exists(path) else []
        return done, kept

    def test_exit_codes_and_reasons(self):
        for args, code, reasons in CASES:
            with self.subTest(args=args):
                done, kept = self.run_cases(args)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(kept, reasons)
                for reason in reasons:
                    self.assertIn("SKIPPED: " + reason.split(": ", 1)[1], done.stdout)

    def test_a_script_skipped_whole_at_import(self):
        with open(self.script, "w") as f:
            f.write("import unittest\nraise unittest.SkipTest('needs root')\n")
        done, kept = self.run_cases([])
        self.assertEqual(done.returncode, SKIPPED)
        self.assertEqual(kept, ["t.x: needs root"])

    def test_each_skippable_method_is_a_ctest_test(self):
        listed = subprocess.run(["ctest", "--test-dir", harness.build_dir(), "-N", "-R", "^e2e\\."],
                                capture_output=True, text=True, timeout=60).stdout
        for name in ("e2e.test_call_ends", "e2e.test_call_ends.test_inactivity_warns_then_ends",
                     "e2e.test_log_in.test_a_caller_who_types_nothing_at_the_log_in_is_let_go", "e2e.test_ssh"):
            self.assertRegex(listed, r"Test +#\d+: %s\n" % name.replace(".", r"\."))


if __name__ == "__main__":
    unittest.main()
