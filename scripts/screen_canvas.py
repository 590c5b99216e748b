"""The door window as a canvas, and its encoding as a screen file.

A Canvas is the door window as the caller sees it, 80 columns by rows 1 to
23 (rows 24 and 25 belong to the operator's status line). Drawing puts code
page 437 characters with colours into cells; `encode` turns the cells into
the bytes of a screen file: ESC[row;colH positioning, ESC[...m colours and
CP437 bytes, in CR LF lines of at most 250 bytes.

Rules the encoder keeps, because the door's terminal emulator wraps at once
after the last column and scrolls on a line feed in the window's last row:
- column 80 is never drawn, so no write can wrap;
- every file line after the first starts with an absolute cursor move, and
  no line ends while the cursor stands on row 23 (it is sent home first);
- the file does not end with a line break.
Cells that the program writes into itself are reserved: drawing anything but
a blank there is refused, so a screen cannot cover the program's own text.
"""

from pc_palette import BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, WHITE  # noqa: F401

ESC = "\x1b"
COLS = 79          # the last column we draw in; column 80 stays untouched
ROWS = 23          # the door window
LINE_LIMIT = 250   # bytes per file line, well under the reader's 255

# Box pieces: top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
BOXES = {
    "single": "┌┐└┘─│",
    "double": "╔╗╚╝═║",
    "dh": "╒╕╘╛═│",     # double horizontal, single vertical
    "dv": "╓╖╙╜─║",     # single horizontal, double vertical
}

# Colour markup for `rich`: {x} sets the foreground (lower case normal,
# upper case bright); {=name} a preset of foreground, background and bright;
# {.} back to the call's own style.
MARK_FG = {"k": BLACK, "r": RED, "g": GREEN, "y": BROWN, "b": BLUE,
           "m": MAGENTA, "c": CYAN, "w": WHITE}


def to_cp437(ch):
    data = ch.encode("cp437")
    if len(data) != 1:
        raise ValueError("not one CP437 character: %r" % ch)
    b = data[0]
    # Control-range glyphs are interpreted by real terminals; keep them out.
    if b < 0x20 or b == 0x7F:
        raise ValueError("control character in art: %r" % ch)
    return b


class Canvas:
    def __init__(self, presets=None):
        self.cells = {}        # (x, y) -> (byte, fg, bg, bold)
        self.reserved = {}     # (x, y) -> why
        self.presets = presets or {}
        self.final_style = (WHITE, BLACK, False)
        self.final_pos = None

    # -- cells ---------------------------------------------------------
    def reserve(self, x, y, width=1, why="program text"):
        for cx in range(x, x + width):
            key = (cx, y)
            if key in self.cells and self.cells[key][0] != 0x20:
                raise ValueError("reserved cell %s already drawn" % (key,))
            self.reserved[key] = why

    def put(self, x, y, ch, fg=WHITE, bg=BLACK, bold=False):
        if not (1 <= x <= COLS and 1 <= y <= ROWS):
            raise ValueError("cell (%d, %d) outside the window" % (x, y))
        b = to_cp437(ch)
        if (x, y) in self.reserved and b != 0x20:
            raise ValueError("drawing %r over reserved cell (%d, %d): %s"
                             % (ch, x, y, self.reserved[(x, y)]))
        self.cells[(x, y)] = (b, fg, bg, bold)

    def text(self, x, y, s, fg=WHITE, bg=BLACK, bold=False):
        for i, ch in enumerate(s):
            self.put(x + i, y, ch, fg, bg, bold)
        return x + len(s)

    def center(self, y, s, fg=WHITE, bg=BLACK, bold=False, x1=1, x2=COLS):
        x = x1 + (x2 - x1 + 1 - len(s)) // 2
        return self.text(x, y, s, fg, bg, bold)

    def rich(self, x, y, s, fg=WHITE, bg=BLACK, bold=False):
        """Text with colour markup; returns the column after it."""
        style = [fg, bg, bold]
        i = 0
        while i < len(s):
            if s[i] == "{":
                end = s.index("}", i)
                code = s[i + 1:end]
                if code == ".":
                    style = [fg, bg, bold]
                elif code.startswith("="):
                    style = list(self.presets[code[1:]])
                elif code.lower() in MARK_FG and len(code) == 1:
                    style[0] = MARK_FG[code.lower()]
                    style[2] = code.isupper()
                else:
                    raise ValueError("bad markup {%s}" % code)
                i = end + 1
                continue
            self.put(x, y, s[i], *style)
            x += 1
            i += 1
        return x

    def fill(self, x1, y1, x2, y2, ch=" ", fg=WHITE, bg=BLACK, bold=False):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.put(x, y, ch, fg, bg, bold)

    def hline(self, x1, x2, y, ch="─", fg=WHITE, bg=BLACK, bold=False):
        for x in range(x1, x2 + 1):
            self.put(x, y, ch, fg, bg, bold)

    def vline(self, x, y1, y2, ch="│", fg=WHITE, bg=BLACK, bold=False):
        for y in range(y1, y2 + 1):
            self.put(x, y, ch, fg, bg, bold)

    def box(self, x1, y1, x2, y2, kind="single", fg=WHITE, bg=BLACK, bold=False,
            fill=None, title=None, title_style=None):
        tl, tr, bl, br, h, v = BOXES[kind]
        if fill is not None:
            self.fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, " ", WHITE, fill)
        self.put(x1, y1, tl, fg, bg, bold)
        self.put(x2, y1, tr, fg, bg, bold)
        self.put(x1, y2, bl, fg, bg, bold)
        self.put(x2, y2, br, fg, bg, bold)
        self.hline(x1 + 1, x2 - 1, y1, h, fg, bg, bold)
        self.hline(x1 + 1, x2 - 1, y2, h, fg, bg, bold)
        self.vline(x1, y1 + 1, y2 - 1, v, fg, bg, bold)
        self.vline(x2, y1 + 1, y2 - 1, v, fg, bg, bold)
        if title:
            ts = title_style or (fg, bg, True)
            t = " %s " % title
            self.text(x1 + (x2 - x1 + 1 - len(t)) // 2, y1, t, *ts)

    def rule(self, x1, x2, y, fg=BLUE, bg=BLACK, bold=False, line="─"):
        """A line that fades out at both ends: ▓▒░ ─── ░▒▓."""
        self.hline(x1 + 3, x2 - 3, y, line, fg, bg, bold)
        for i, ch in enumerate("▓▒░"):
            self.put(x1 + i, y, ch, fg, bg, bold)
            self.put(x2 - i, y, ch, fg, bg, bold)

    # -- big letters -----------------------------------------------------
    def word(self, x, y, s, font, colours, bg=BLACK, shadow=None, spacing=1):
        """Letters from a pixel font, two pixel rows per text row.

        colours(pixel_row) gives (colour, bright) for a letter pixel; shadow is
        (colour, bright) for a drop shadow one pixel right and down, or None.
        Returns the column after the word.
        """
        pixels = {}
        px = 0
        for ch in s:
            glyph = font[ch]
            for gy, line in enumerate(glyph):
                for gx, p in enumerate(line):
                    if p == "#":
                        pixels[(px + gx, gy)] = colours(gy)
            px += len(glyph[0]) + spacing
        width = px - spacing
        if shadow:
            shade = {(gx + 1, gy + 1): shadow for (gx, gy) in pixels}
            shade.update(pixels)
            pixels = shade
        height = len(font[s[0]])
        for row in range((height + 2) // 2):
            for col in range(width + (1 if shadow else 0)):
                top = pixels.get((col, 2 * row))
                bottom = pixels.get((col, 2 * row + 1))
                if top is None and bottom is None:
                    continue
                self._half_cell(x + col, y + row, top, bottom, bg)
        return x + width

    def _half_cell(self, x, y, top, bottom, bg):
        if top == bottom:
            self.put(x, y, "█", top[0], bg, top[1])
        elif top is None:
            self.put(x, y, "▄", bottom[0], bg, bottom[1])
        elif bottom is None:
            self.put(x, y, "▀", top[0], bg, top[1])
        elif not bottom[1]:
            self.put(x, y, "▀", top[0], bottom[0], top[1])
        elif not top[1]:
            self.put(x, y, "▄", bottom[0], top[0], bottom[1])
        else:
            # Two bright colours cannot share a cell; the lower one darkens.
            self.put(x, y, "▀", top[0], bottom[0], top[1])

    def word_width(self, s, font, spacing=1):
        return sum(len(font[ch][0]) for ch in s) + spacing * (len(s) - 1)

    # -- the file ----------------------------------------------------------
    def finish(self, x, y, fg=WHITE, bg=BLACK, bold=False):
        """Where the cursor and the colour stay when the file has been sent."""
        self.final_pos = (x, y)
        self.final_style = (fg, bg, bold)

    def encode(self):
        atoms = []   # (kind, bytes, cursor after) kinds: pos, sgr, ch
        atoms.append(("raw", (ESC + "[0m" + ESC + "[2J").encode(), None))
        style = (WHITE, BLACK, False)
        cursor = None
        for y in range(1, ROWS + 1):
            for x in range(1, COLS + 1):
                cell = self.cells.get((x, y))
                if cell is None:
                    continue
                b, fg, bg, bold = cell
                if cursor != (x, y):
                    if cursor is not None and cursor[1] == y and cursor[0] < x:
                        gap = x - cursor[0]
                        move = ESC + ("[%dC" % gap if gap > 1 else "[C")
                        atoms.append(("move", move.encode(), (x, y)))
                    else:
                        atoms.append(("pos", (ESC + "[%d;%dH" % (y, x)).encode(), (x, y)))
                    cursor = (x, y)
                new = (fg, bg, bold)
                if new != style:
                    atoms.append(("sgr", sgr(style, new).encode(), cursor))
                    style = new
                atoms.append(("ch", bytes([b]), (x + 1, y)))
                cursor = (x + 1, y)
        if self.final_style != style:
            atoms.append(("sgr", sgr(style, self.final_style).encode(), cursor))
        if self.final_pos:
            fx, fy = self.final_pos
            atoms.append(("pos", (ESC + "[%d;%dH" % (fy, fx)).encode(), (fx, fy)))
        return pack_lines(atoms)

    def encode_flow(self, rows):
        """Rows as running text for a bulletin template: no cursor moves
        except home and forward, every row ended by CR LF, so that whatever is
        appended to the file starts at column 1 of the next row."""
        out = [(ESC + "[0m" + ESC + "[2J" + ESC + "[H").encode()]
        for y in range(1, rows + 1):
            line = ""
            style = (WHITE, BLACK, False)
            col = 1
            xs = sorted(x for (x, cy) in self.cells if cy == y)
            for x in xs:
                b, fg, bg, bold = self.cells[(x, y)]
                if x > col:
                    line += ESC + ("[%dC" % (x - col) if x - col > 1 else "[C")
                if (fg, bg, bold) != style:
                    line += sgr(style, (fg, bg, bold))
                    style = (fg, bg, bold)
                line += bytes([b]).decode("latin-1")
                col = x + 1
            if style != (WHITE, BLACK, False):
                line += ESC + "[0m"
            data = line.encode("latin-1")
            if len(data) > LINE_LIMIT:
                raise ValueError("bulletin row %d needs %d bytes" % (y, len(data)))
            out.append(data + b"\r\n")
        out[1] = out[0] + out[1]
        return b"".join(out[1:])


def sgr(old, new):
    fg, bg, bold = new
    ofg, obg, obold = old
    if obold and not bold:
        # Nothing but 0 turns brightness off on the door's emulator.
        params = ["0"] + (["1"] if bold else []) + ["3%d" % fg, "4%d" % bg]
    else:
        params = []
        if bold and not obold:
            params.append("1")
        if fg != ofg:
            params.append("3%d" % fg)
        if bg != obg:
            params.append("4%d" % bg)
    return ESC + "[" + ";".join(params) + "m"


def pack_lines(atoms):
    lines = []
    line = bytearray()
    cursor = None
    for kind, data, after in atoms:
        # Room is kept for the home move that a break on row 23 adds.
        if line and len(line) + len(data) > LINE_LIMIT - len(ESC + "[H"):
            if cursor is not None and cursor[1] >= ROWS:
                line += (ESC + "[H").encode()   # a line end on row 23 would scroll
            lines.append(bytes(line))
            line = bytearray()
            if kind not in ("pos", "raw") and cursor is not None:
                line += (ESC + "[%d;%dH" % (cursor[1], cursor[0])).encode()
        line += data
        if after is not None:
            cursor = after
        if len(line) > LINE_LIMIT:
            raise ValueError("an atom does not fit a line")
    if line:
        lines.append(bytes(line))
    return b"\r\n".join(lines)
