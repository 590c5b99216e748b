#!/usr/bin/env python3
"""Fails when a file under src/, tools/, bench/, fuzz/ or tests/e2e/ is not
in docs/CODE-MAP.md.

    check_code_map.py [--self-test]

A file counts as listed when the map names it in backticks, under the
heading or in the line of its directory (`## src/util: ...`, or a line that
begins with `tests/e2e/`): by its name (`main.cpp`), by its name without
the extension and without a `_test` ending (`file`, `file.h` or `file.cpp`
for file.h, file.cpp and file_test.cpp), as `name.h/.cpp`, or by its path
from the top. A path that ends in `/` lists everything under it
(`fuzz/corpus/`), except where it begins the line: there it names the
line's directory. A name in the map's opening lines, before any heading,
stands for that name in every directory (`CMakeLists.txt`)."""

import os
import re
import sys

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ROOTS = ("src", "tools", "bench", "fuzz", os.path.join("tests", "e2e"))
IGNORED_DIRS = {"__pycache__", "node_modules"}
TICKED = re.compile(r"`([^`]+)`")


def files_under(top):
    for root in ROOTS:
        for directory, dirs, names in os.walk(os.path.join(top, root)):
            dirs[:] = [d for d in dirs if d not in IGNORED_DIRS]
            for name in names:
                if not name.endswith(".pyc"):
                    yield os.path.relpath(os.path.join(directory, name), top).replace(os.sep, "/")


def expanded(token):
    """`platform.h/.cpp` stands for platform.h and platform.cpp."""
    parts = token.split("/.")
    if len(parts) > 1 and "." in parts[0]:
        stem = parts[0].rsplit(".", 1)[0]
        return [parts[0]] + [stem + "." + ext for ext in parts[1:]]
    return [token]


def listings(text):
    """(directory, names) for each part of the map: a `## dir: ...` section,
    or a line that begins with a path."""
    section = None
    for line in text.splitlines():
        heading = re.match(r"## ([\w./-]+):", line)
        if heading:
            section = heading.group(1).rstrip("/") + "/"
            continue
        if line.startswith("## "):
            section = ""
            continue
        tokens = [t for token in TICKED.findall(line) for t in expanded(token)]
        if not tokens:
            continue
        directory = section
        if section is None:
            directory = "*"
        elif not section and line.startswith("- `") and tokens[0].endswith("/"):
            directory, tokens = tokens[0], tokens[1:]
        yield directory, tokens


def listed(path, parts):
    name = os.path.basename(path)
    stem = name.split(".", 1)[0]
    stems = {name, stem, stem[:-len("_test")] if stem.endswith("_test") else stem}
    for directory, tokens in parts:
        for token in tokens:
            if directory == "*":
                if token == name:
                    return True
                continue
            if token.endswith("/") and (path.startswith(token) or path.startswith(directory + token)):
                return True
            if token in (path, os.path.splitext(path)[0]):
                return True
            if directory and path.startswith(directory) and "/" not in path[len(directory):]:
                if token in stems or token.split(".", 1)[0] in stems or directory + token == path:
                    return True
    return False


def missing(top, text):
    parts = list(listings(text))
    return [path for path in sorted(files_under(top)) if not listed(path, parts)]


def self_test():
    text = ("Opening: `CMakeLists.txt` builds each.\n## src/util: files\n- `cp437.h`: glyphs.\n- `file`: handles.\n- `platform.h/.cpp`: the seam; `main.cpp` runs.\n"
            "## Elsewhere\n- `fuzz/`: targets `one_fuzz.cpp`, corpus in `fuzz/corpus/`.\n"
            "- `tests/e2e/`: the harness (`harness.py`).\n")
    parts = list(listings(text))
    cases = [("src/util/file.cpp", True), ("src/util/file_test.cpp", True), ("src/util/platform.h", True),
             ("src/util/platform.cpp", True), ("src/util/main.cpp", True), ("src/util/other.cpp", False),
             ("src/door/file.cpp", False), ("src/util/cp437.cpp", True), ("src/util/cp437_test.cpp", True),
             ("src/door/CMakeLists.txt", True), ("src/door/cp437.cpp", False), ("fuzz/one_fuzz.cpp", True), ("fuzz/corpus/a/b", True),
             ("fuzz/two_fuzz.cpp", False), ("tests/e2e/harness.py", True), ("tests/e2e/test_x.py", False)]
    wrong = [(path, want) for path, want in cases if listed(path, parts) != want]
    for path, want in wrong:
        print("self-test: %s should %sbe listed" % (path, "" if want else "not "))
    return 1 if wrong else 0


def main(argv):
    if "--self-test" in argv:
        return self_test()
    with open(os.path.join(TOP, "docs", "CODE-MAP.md"), encoding="utf-8") as f:
        text = f.read()
    absent = missing(TOP, text)
    for path in absent:
        print("docs/CODE-MAP.md does not list %s" % path)
    print("%d files checked against docs/CODE-MAP.md, %d not listed" % (len(list(files_under(TOP))), len(absent)))
    return 1 if absent else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
