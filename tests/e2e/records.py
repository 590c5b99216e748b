"""The user base and the top ten of a door directory read back, and checked
against each other as they must stand after any ending of a call:

- the user base is a whole number of 138-byte records, each caller once;
- the top ten is exactly 690 bytes, in falling order, each caller once;
- the table is never ahead of a record: a caller's entry is at most the
  record's total (the record is written first, so a call killed between
  the two writes leaves the record ahead, never the table);
- agreed: every caller's total stands in the table where it belongs (its
  entry equals the total, or the total is too low to enter a full table).
"""

import os
import struct

import harness


def door_sys(path, node, name):
    lines = ["COM1:", "38400", "8", str(node), "Y", "Y", "Y", "Y", "Town", name] + ["x"] * 8 + ["30"]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp437") + b"\r\n")


def top_ten(cwd):
    """The table as a list of (name, score), place 1 first."""
    data = harness.read(os.path.join(cwd, "TopTen.Scr"))
    assert len(data) == 690, "top ten is %d bytes" % len(data)
    entries = []
    for i in range(10):
        entry = data[69 * i:69 * (i + 1)]
        assert entry[0] <= 64, "top-ten name of %d characters" % entry[0]
        entries.append((entry[1:1 + entry[0]].decode("cp437"), struct.unpack_from("<i", entry, 65)[0]))
    scores = [score for _, score in entries]
    assert scores == sorted(scores, reverse=True), "top ten out of order: %r" % entries
    named = [name for name, _ in entries if name]
    assert len(named) == len(set(named)), "a caller twice in the top ten: %r" % entries
    return entries


def records(cwd):
    """The user base by name (harness.user_records checks whole records)."""
    listed = harness.user_records(cwd)
    names = [r["Name"] for r in listed]
    assert len(names) == len(set(names)), "a caller twice in the user base: %r" % names
    return {r["Name"]: r for r in listed}


def check(cwd, ahead=()):
    """The files as they must stand after any ending. Callers named in
    `ahead` may have a record ahead of the table (their call may have ended
    between the two writes); every other caller agrees. Returns the records
    and the table."""
    users = records(cwd)
    table = top_ten(cwd) if os.path.exists(os.path.join(cwd, "TopTen.Scr")) else [("", 0)] * 10
    entries = {name: score for name, score in table if name}
    lowest = min(score for _, score in table)
    for name, score in entries.items():
        if name in users:
            assert score <= users[name]["TotalScore"], "the top ten is ahead of %s's record: %d > %r" % (
                name, score, users[name])
    for name, r in users.items():
        if name in ahead:
            continue
        total = r["TotalScore"]
        if name in entries:
            assert entries[name] == total, "%s stands at %d in the top ten, the record has %d" % (
                name, entries[name], total)
        else:
            assert total <= lowest, "%s's total %d is missing from the top ten %r" % (name, total, table)
    return users, table
