"""Runs one end-to-end script for CTest, or a part of it, and tells CTest
what ran: exit 0 when every test passed, 1 when one failed (or none ran),
and SKIPPED (77, the CTest test's SKIP_RETURN_CODE) when a test could not
run here, with each reason printed and kept in a file of the build tree
(`make test` prints them after its summary).

    run_script.py REASONS_DIR CTEST_NAME SCRIPT [--only NAMES | --except NAMES]

NAMES are test methods, separated by commas: CMake gives each test method
that may be skipped by a decorator a CTest test of its own (--only), so that
one skipped case does not hide what the rest of its script passed."""

import importlib
import os
import sys
import unittest

SKIPPED = 77


def flattened(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flattened(item)
        else:
            yield item


def chosen(tests, mode, names):
    if mode == "--only":
        return [t for t in tests if getattr(t, "_testMethodName", None) in names]
    if mode == "--except":
        return [t for t in tests if getattr(t, "_testMethodName", None) not in names]
    return tests


def keep_reasons(reasons_dir, ctest_name, reasons):
    path = os.path.join(reasons_dir, ctest_name + ".txt")
    if not reasons:
        if os.path.exists(path):
            os.remove(path)
        return
    os.makedirs(reasons_dir, exist_ok=True)
    with open(path, "w") as f:
        f.writelines("%s: %s\n" % (ctest_name, reason) for reason in reasons)


def main(argv):
    reasons_dir, ctest_name, script = argv[1:4]
    mode, names = (argv[4], set(argv[5].split(","))) if len(argv) > 5 else (None, set())
    sys.path.insert(0, os.path.dirname(os.path.abspath(script)))
    try:
        module = importlib.import_module(os.path.splitext(os.path.basename(script))[0])
    except unittest.SkipTest as skip:
        keep_reasons(reasons_dir, ctest_name, [str(skip)])
        print("SKIPPED:", skip)
        return SKIPPED
    tests = chosen(list(flattened(unittest.defaultTestLoader.loadTestsFromModule(module))), mode, names)
    result = unittest.TextTestRunner(stream=sys.stderr, verbosity=2).run(unittest.TestSuite(tests))
    reasons = ["%s: %s" % (test.id().split(".", 1)[-1], reason) for test, reason in result.skipped]
    keep_reasons(reasons_dir, ctest_name, reasons)
    for reason in reasons:
        print("SKIPPED:", reason)
    if result.failures or result.errors or result.unexpectedSuccesses:
        return 1
    if result.testsRun == 0:
        print("ran no test", file=sys.stderr)
        return 1
    if reasons:
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
