#!/usr/bin/python3
"""Renders the README's pictures from the real program's local screen.

Runs build/quabbler in a fresh door directory under a pseudo-terminal, reads
its screen back through pyte and draws the title, the main menu, a level
in play and the first map of each of the six default levels (levelN.png)
as PNG files in docs/images/. Needs python3-pyte and python3-pil.

    scripts/screenshots.py [path/to/quabbler]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
if len(sys.argv) > 1:
    os.environ["QUABBLER_BIN"] = os.path.abspath(sys.argv[1])
os.environ.setdefault("QUABBLER_BIN", os.path.join(TOP, "build", "quabbler"))
os.environ.setdefault("QUABBLER_DATA", os.path.join(TOP, "data"))

import harness  # noqa: E402
import walk_replay  # noqa: E402
from pc_palette import BRIGHT, NORMAL as PALETTE  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CELL_W, CELL_H = 10, 19


def colour(name, default, bright=False):
    if name == "default":
        name = default
    if name == "yellow":
        name = "brown"
    if name.startswith("bright"):
        name, bright = name[6:], True
    if name not in PALETTE:
        return PALETTE[default]
    return BRIGHT[name] if bright else PALETTE[name]


def render(screen, path):
    font = ImageFont.truetype(FONT, 16)
    image = Image.new("RGB", (80 * CELL_W, 25 * CELL_H))
    draw = ImageDraw.Draw(image)
    for row in range(1, 26):
        for column in range(1, 81):
            cell = screen.cell(column, row)
            fg = colour(cell.fg, "white", cell.bold)
            bg = colour(cell.bg, "black")
            if cell.reverse:
                fg, bg = bg, fg
            x, y = (column - 1) * CELL_W, (row - 1) * CELL_H
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=bg)
            if cell.data.strip():
                draw.text((x, y), cell.data, font=font, fill=fg)
    image.save(path)
    print("wrote", os.path.relpath(path, TOP))


def main():
    out = os.path.join(TOP, "docs", "images")
    os.makedirs(out, exist_ok=True)
    cwd = harness.door_dir()
    door = harness.Door(["/PORT:0", "/F:Sysop", "/L:Demo"], cwd)
    try:
        door.wait_for("Press Any Key...")
        door.pump(0.5)
        render(door.local, os.path.join(out, "title.png"))
        door.key(b" ", settle=1.0)
        render(door.local, os.path.join(out, "main-menu.png"))
        door.key(b"P", settle=1.5)
        door.keys(b"666666", gap=0.25)
        door.pump(1.0)
        render(door.local, os.path.join(out, "level.png"))
    finally:
        door.close()
    for level in range(1, 7):
        first_map(level, os.path.join(out, "level%d.png" % level))


def first_map(level, path):
    """The first map of `level` as a caller who has come that far sees it."""
    cwd = harness.door_dir()
    walk_replay.write_user(cwd, "SYSOP DEMO", level)
    door = harness.Door(["/PORT:0", "/F:Sysop", "/L:Demo"], cwd)
    try:
        door.to_main_menu(settle=1.0)
        door.key(b"P", settle=0.5)
        door.wait_for("Health")
        door.pump(1.0)
        render(door.local, path)
    finally:
        door.close()


if __name__ == "__main__":
    main()
