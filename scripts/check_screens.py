#!/usr/bin/env python3
"""Checks the shipped screen files against what the program draws on them.

Each screen is fed through pyte, an independent terminal emulator, on an
80 x 25 screen, with the door emulator's rules added on top: rows 24 and 25
are the operator's status line and are never written, the window (rows 1 to
23) never scrolls, and a write in column 80 wraps at once. Then the cells
that the program fills itself (menu spinners, marks, fields, table rows,
the time left at column 70 of row 23, all listed in screen_cells.py) must
still be blank.

    check_screens.py [DATA_DIR] [--png OUT_DIR]
    check_screens.py --self-test [DATA_DIR]

Exits non-zero and lists every fault when a screen breaks a rule. With
--png (and Pillow installed) each screen is also rendered to a picture.
--self-test spoils one file at a time with a known fault and makes sure
the checks report it.
"""

import os
import re
import sys

import pyte

sys.dont_write_bytecode = True  # no compiled modules left in the source tree

from pc_palette import BRIGHT, NORMAL as PALETTE  # noqa: E402
from screen_cells import LEAGUE_SCREENS, RESERVED, SCREENS  # noqa: E402

CHECKED = SCREENS + LEAGUE_SCREENS

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.join(HERE, "..", "data")

WINDOW_ROWS = 23
CTRL_Z = 0x1A


# What the door's emulator understands, and what we allow ourselves in art.
SEQUENCE = re.compile(rb"\x1b\[([0-9;]*)([A-Za-z])")
SGR_PARAMS = {0, 1, 5, 7} | set(range(30, 38)) | set(range(40, 48))


class DoorScreen(pyte.Screen):
    """pyte with the door window's limits reported as faults."""

    def __init__(self):
        super().__init__(80, 25)
        self.faults = []

    def _fault(self, text):
        if text not in self.faults:
            self.faults.append(text)

    def draw(self, data):
        for ch in data:
            x, y = self.cursor.x, self.cursor.y
            if x >= self.columns:
                self._fault("a deferred wrap at row %d" % (y + 1))
            if y >= WINDOW_ROWS:
                self._fault("draws on row %d (the status line)" % (y + 1))
            if y == WINDOW_ROWS - 1 and x == self.columns - 1:
                self._fault("draws in column 80 of row 23")
            super().draw(ch)
            if x == self.columns - 1:
                # The door's emulator wraps as soon as the last column is written.
                self.carriage_return()
                self.linefeed()

    def index(self):
        if self.cursor.y >= WINDOW_ROWS - 1:
            self._fault("a line feed on row 23 scrolls the window")
        super().index()

    def cursor_position(self, line=None, column=None):
        if line is not None and line > WINDOW_ROWS:
            self._fault("moves the cursor to row %d" % line)
        super().cursor_position(line, column)

    def cursor_down(self, count=None):
        if self.cursor.y + (count or 1) >= WINDOW_ROWS:
            self._fault("moves the cursor below row 23")
        super().cursor_down(count)


def shown_part(data):
    """What ShowAnsiFile sends: up to the first Ctrl-Z."""
    cut = data.find(bytes([CTRL_Z]))
    return data if cut < 0 else data[:cut]


def check_bytes(name, data, faults, bulletin=False):
    body = shown_part(data)
    if bulletin and len(body) != len(data):
        faults.append("%s: a Ctrl-Z would hide the table that follows the template" % name)
    lines = body.split(b"\r\n")
    for i, line in enumerate(lines, 1):
        if len(line) > 255:
            faults.append("%s: line %d has %d bytes" % (name, i, len(line)))
        if b"\r" in line or b"\n" in line:
            faults.append("%s: line %d holds a lone CR or LF" % (name, i))
    if bulletin:
        if not body.endswith(b"\r\n"):
            faults.append("%s: the table rows must start on a line of their own" % name)
    elif body.endswith(b"\r\n"):
        faults.append("%s: ends with a line break" % name)
    for b in set(body):
        if (b < 0x20 and b not in (0x1B, 0x0D, 0x0A)) or b == 0x7F:
            faults.append("%s: control byte %02Xh in the art" % (name, b))
    # Every ESC must start a sequence the door's emulator carries out.
    for m in re.finditer(rb"\x1b", body):
        seq = SEQUENCE.match(body, m.start())
        if not seq:
            faults.append("%s: unsupported escape at byte %d" % (name, m.start()))
            continue
        params, final = seq.group(1).decode(), seq.group(2).decode()
        values = [int(p) for p in params.split(";") if p != ""]
        if final not in "HmJC":
            faults.append("%s: sequence ESC[%s%s is not used by our screens" % (name, params, final))
        if final == "J" and values != [2]:
            faults.append("%s: ESC[%sJ does nothing on the door's emulator" % (name, params))
        if final == "m" and (not values or not set(values) <= SGR_PARAMS):
            faults.append("%s: colour sequence ESC[%sm" % (name, params))
        if len(values) > 7 or any(v > 255 for v in values):
            faults.append("%s: too many or too large parameters in ESC[%s%s" % (name, params, final))


def render(data):
    screen = DoorScreen()
    stream = pyte.Stream(screen)
    stream.feed(shown_part(data).decode("cp437"))
    return screen


def check_screen(path, name, faults):
    with open(path, "rb") as f:
        data = f.read()
    check_bytes(name, data, faults)
    screen = render(data)
    faults.extend("%s: %s" % (name, text) for text in screen.faults)
    for label, where, background in RESERVED.get(name, []):
        for x, y in where:
            cell = screen.buffer[y - 1][x - 1]
            if cell.data != " ":
                faults.append("%s: %s at column %d, row %d holds %r" % (name, label, x, y, cell.data))
                break
            if background and cell.bg not in (background, "default" if background == "black" else background):
                faults.append("%s: %s at column %d, row %d has background %s, not %s"
                              % (name, label, x, y, cell.bg, background))
                break
    return screen


def check_bulletins(data_dir, faults):
    shown = {}
    for name in ("QW20.Ans", "QW20.Txt"):
        path = os.path.join(data_dir, name)
        if not os.path.exists(path):
            faults.append("%s: missing" % name)
        else:
            with open(path, "rb") as f:
                check_bytes(name, f.read(), faults, bulletin=True)
    for name in ("QW18.Ans", "QW18.Txt"):
        path = os.path.join(data_dir, name)
        if not os.path.exists(path):
            faults.append("%s: missing" % name)
            continue
        with open(path, "rb") as f:
            data = f.read()
        check_bytes(name, data, faults, bulletin=True)
        # Append ten table rows as the bulletin writer does and look at them.
        table = bytearray(b"\x1b[0;1m" if name.endswith(".Ans") else b"")
        for i in range(1, 11):
            if name.endswith(".Ans"):
                table += b"\x1b[41m" if i % 2 else b"\x1b[42m"
            table += ("%2d %11d %-64s\r\n" % (i, 1000 - i, "Caller %d" % i)).encode()
        whole = data + bytes(table)
        if name.endswith(".Txt"):
            if b"\x1b" in data:
                faults.append("%s: escape sequences in the plain-text template" % name)
            for i, line in enumerate(data.split(b"\r\n")[:-1], 1):
                if len(line) > 79:
                    faults.append("%s: line %d is wider than 79 columns" % (name, i))
        screen = pyte.Screen(80, 60)
        pyte.Stream(screen).feed(whole.decode("cp437"))
        text = [("".join(screen.buffer[y][x].data for x in range(80))).rstrip() for y in range(60)]
        found = [t for t in text if re.match(r"^ ?\d+ +\d+ Caller \d+$", t)]
        if len(found) != 10:
            faults.append("%s: the ten table rows do not come out whole at column 1 (%d found)"
                          % (name, len(found)))
        shown[name] = screen
    return shown


# -- pictures -------------------------------------------------------------

CW, CH = 9, 16


def _box_parts(ch):
    """Line weights (up, down, left, right) of a box-drawing character, 0-2."""
    import unicodedata
    try:
        name = unicodedata.name(ch)
    except ValueError:
        return None
    if not name.startswith("BOX DRAWINGS "):
        return None
    words = name[len("BOX DRAWINGS "):].split()
    weights = {"LIGHT": 1, "SINGLE": 1, "DOUBLE": 2}
    dirs = {"UP": [0], "DOWN": [1], "LEFT": [2], "RIGHT": [3],
            "VERTICAL": [0, 1], "HORIZONTAL": [2, 3]}
    parts = [0, 0, 0, 0]
    if words[0] in weights:
        # "LIGHT DOWN AND RIGHT": one weight for every direction named.
        for w in words[1:]:
            for d in dirs.get(w, []):
                parts[d] = weights[words[0]]
        return parts
    # "DOWN SINGLE AND RIGHT DOUBLE": a weight after each direction.
    for group in " ".join(words).split(" AND "):
        g = group.split()
        if len(g) != 2 or g[0] not in dirs or g[1] not in weights:
            return None
        for d in dirs[g[0]]:
            parts[d] = weights[g[1]]
    return parts


def png(screen, path, rows=25):
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 14)
    img = Image.new("RGB", (80 * CW, rows * CH))
    draw = ImageDraw.Draw(img)
    for y in range(rows):
        for x in range(80):
            c = screen.buffer[y][x]
            fgname = c.fg if c.fg in PALETTE else "white"
            bgname = c.bg if c.bg in PALETTE else "black"
            fg = (BRIGHT if c.bold else PALETTE)[fgname]
            bg = PALETTE[bgname]
            x0, y0 = x * CW, y * CH
            draw.rectangle([x0, y0, x0 + CW - 1, y0 + CH - 1], fill=bg)
            ch = c.data
            if ch == " ":
                continue
            if ch in "█▀▄▌▐":
                box = {"█": (0, 0, CW, CH), "▀": (0, 0, CW, CH // 2), "▄": (0, CH // 2, CW, CH),
                       "▌": (0, 0, CW // 2, CH), "▐": (CW // 2, 0, CW, CH)}[ch]
                draw.rectangle([x0 + box[0], y0 + box[1], x0 + box[2] - 1, y0 + box[3] - 1], fill=fg)
                continue
            if ch in "░▒▓":
                step = {"░": 4, "▒": 2, "▓": 1}[ch]
                for py in range(CH):
                    for px in range(CW):
                        on = ((px + py * (2 if step == 2 else 1)) % step == 0) if ch != "▓" else ((px + py) % 4 != 0)
                        if ch == "▒":
                            on = (px + py) % 2 == 0
                        if on:
                            img.putpixel((x0 + px, y0 + py), fg)
                continue
            parts = _box_parts(ch)
            if parts:
                cx, cy = x0 + CW // 2, y0 + CH // 2
                for d, w in enumerate(parts):
                    if not w:
                        continue
                    offs = [0] if w == 1 else [-1, 1]
                    for o in offs:
                        if d == 0:
                            draw.line([cx + o, y0, cx + o, cy], fill=fg)
                        elif d == 1:
                            draw.line([cx + o, cy, cx + o, y0 + CH - 1], fill=fg)
                        elif d == 2:
                            draw.line([x0, cy + o, cx, cy + o], fill=fg)
                        else:
                            draw.line([cx, cy + o, x0 + CW - 1, cy + o], fill=fg)
                continue
            draw.text((x0, y0), ch, font=font, fill=fg)
    img.save(path)


# Faults the checker must find: a file name, its bytes, and a piece of the
# fault's text. Each case is checked alone on top of the shipped files.
ESCB = b"\x1b"
CLEAR = ESCB + b"[0m" + ESCB + b"[2J"
BAD_CASES = [
    ("QW2.Ans", CLEAR + ESCB + b"[10;24HX", "menu items at column 24, row 10"),
    ("QW3.Ans", CLEAR + ESCB + b"[23;1Hone\r\ntwo", "scrolls the window"),
    ("QW5.Ans", CLEAR + ESCB + b"[24;1Hstatus", "row 24"),
    ("QW6.ANS", b"A" * 300, "has 300 bytes"),
    ("QW7.Ans", CLEAR + ESCB + b"[23;79Hxy", "column 80 of row 23"),
    ("QW9.Ans", CLEAR + b"\r\n", "ends with a line break"),
    ("QW10.Ans", CLEAR + b"\x07", "control byte 07h"),
    ("QW11.Ans", CLEAR + ESCB + b"[?7h", "unsupported escape"),
    ("QW12.Ans", CLEAR + ESCB + b"[J", "does nothing"),
    ("QW13.Ans", CLEAR + ESCB + b"[23;72H12", "time left at column 72"),
    ("QW1.Ans", CLEAR + ESCB + b"[23;5HHi", "caller look-up line"),
    ("QW4.ANS", CLEAR + ESCB + b"[10;52H" + ESCB + b"[41m ", "scroll marker track at column 52"),
    ("QW4.ANS", CLEAR + ESCB + b"[3;43H/", "spinner"),
    ("QW8.ANS", CLEAR + ESCB + b"[15;50H>", "menu items at column 50, row 15"),
    ("QW18.Txt", b"title\r\nno line end", "must start on a line of their own"),
    ("QW18.Ans", b"title\r\n\x1aSAUCE", "Ctrl-Z would hide the table"),
]


def self_test(data_dir):
    """Feeds each bad case to the checker and asserts that it is found."""
    import shutil
    import tempfile
    failures = 0
    for name, data, expected in BAD_CASES:
        work = tempfile.mkdtemp(prefix="check-screens-")
        try:
            for f in os.listdir(data_dir):
                if f.upper().startswith("QW"):
                    shutil.copy(os.path.join(data_dir, f), work)
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
            faults = []
            for screen in CHECKED:
                check_screen(os.path.join(work, screen), screen, faults)
            check_bulletins(work, faults)
        finally:
            shutil.rmtree(work)
        if not any(name in t and expected in t for t in faults):
            failures += 1
            print("FAIL self-test: %s %r not reported; got %s" % (name, expected, faults))
    print("%d passed, %d failed" % (len(BAD_CASES) - failures, failures))
    return 1 if failures else 0


def main(argv):
    args = list(argv[1:])
    if "--self-test" in args:
        args.remove("--self-test")
        return self_test(args[0] if args else DEFAULT_DATA)
    out = None
    if "--png" in args:
        i = args.index("--png")
        out = args[i + 1]
        del args[i:i + 2]
    data_dir = args[0] if args else DEFAULT_DATA
    faults = []
    shown = {}
    for name in CHECKED:
        path = os.path.join(data_dir, name)
        if not os.path.exists(path):
            faults.append("%s: missing" % name)
            continue
        shown[name] = check_screen(path, name, faults)
    bulletins = check_bulletins(data_dir, faults)
    if out:
        try:
            import PIL  # noqa: F401
        except ImportError:
            print("Pillow is not installed; no pictures", file=sys.stderr)
        else:
            os.makedirs(out, exist_ok=True)
            for name, screen in shown.items():
                png(screen, os.path.join(out, name + ".png"))
            for name, screen in bulletins.items():
                png(screen, os.path.join(out, name + ".png"), rows=30)
    for text in faults:
        print("FAIL " + text)
    checked = len(shown) + len(bulletins)
    print("%d screen files checked, %d faults" % (checked, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
