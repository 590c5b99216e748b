"""The sysop's tool run as a sysop runs it, and the door's two binary files
packed here from their layouts, for tests that change callers while they
play."""

import os
import struct
import subprocess

import harness

SYSOP = os.environ.get("QUABBLER_SYSOP",
                       os.path.join(os.path.dirname(harness.BIN), "quabbler-sysop"))


def record(name, progress=0, level=1, completed=0, total=0, kills=None):
    """A 138-byte user record; `kills` maps a critter kind (1 to 20) to its count."""
    data = bytearray(138)
    raw = name.encode("cp437")
    data[0] = len(raw)
    data[1:1 + len(raw)] = raw
    struct.pack_into("<iiii", data, 65, progress, level, completed, total)
    data[81] = 1
    data[82] = 1
    for kind, count in (kills or {}).items():
        struct.pack_into("<H", data, 83 + 2 * (kind - 1), count)
    return bytes(data)


def kill_counts(cwd, name):
    """The 20 kill counts of `name`'s record."""
    data = harness.read(os.path.join(cwd, "Quabbler.Usr"))
    for at in range(0, len(data) - 137, 138):
        if data[at + 1:at + 1 + data[at]].decode("cp437") == name:
            return list(struct.unpack_from("<20H", data, at + 83))
    raise AssertionError("no record of %s" % name)


def top_ten(entries):
    """A 690-byte table of (name, score), place 1 first; a name is text or
    its code page 437 bytes as they stand."""
    data = bytearray(690)
    for place, (name, score) in enumerate(entries):
        raw = name if isinstance(name, bytes) else name.encode("cp437")
        data[69 * place] = len(raw)
        data[69 * place + 1:69 * place + 1 + len(raw)] = raw
        struct.pack_into("<i", data, 69 * place + 65, score)
    return bytes(data)


def write(cwd, name, data):
    with open(os.path.join(cwd, name), "wb") as f:
        f.write(data)


def write_top_ten(cwd, entries):
    """TopTen.Scr of `cwd` holding (name, score) entries, best first."""
    write(cwd, "TopTen.Scr", top_ten(entries))


def run(cwd, *args):
    return subprocess.run([SYSOP] + list(args), cwd=cwd, capture_output=True, timeout=60)
