"""The door in a browser: contrib/web's page in a real headless Chromium,
connected by Debian's websockify to a telnet service of the door (one
connection, one door, as inetd starts it). The page must draw the title and
the main menu as a terminal does (the terminal's cells against those of a
telnet caller's screen at the same moment of another call), play level 1's
walkthrough with the keypad and the cursor keys, and closing the tab must
end the call as a lost carrier."""

import os
import shutil
import signal
import socket
import subprocess
import time
import unittest

import browser
import harness
from orphans import end_group, wait_for_children
from test_standalone import Listener, TelnetCaller

WEB = os.path.join(harness.SOURCE, "contrib", "web")
ARGV = [harness.BIN, "/PORT:1", "/F:Web", "/L:Caller", "/Min:30"]
WAIT = 30.0  # for anything on a loaded machine

# The terminal's cells as [text, foreground, background, bold, inverse],
# colours as palette numbers and -1 for the default.
CELLS = """(() => {
  const buffer = window.quabbler.terminal.buffer.active;
  const colour = (mode, value) => mode === 0 ? -1 : value;
  const rows = [];
  for (let y = 0; y < 25; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = [];
    for (let x = 0; x < 80; x++) {
      const c = line.getCell(x);
      row.push([c.getChars() || " ", colour(c.getFgColorMode(), c.getFgColor()),
                colour(c.getBgColorMode(), c.getBgColor()), !!c.isBold(), !!c.isInverse()]);
    }
    rows.push(row);
  }
  return rows;
})()"""
# The terminal's cursor as [column, row], from 1.
CURSOR = "(() => { const b = window.quabbler.terminal.buffer.active; return [b.cursorX + 1, b.cursorY + 1]; })()"
# The terminal's text, empty until the page has set it up.
SCREEN_TEXT = "(() => { if (!window.quabbler) return ''; const b = window.quabbler.terminal.buffer.active; const rows = [];" \
              " for (let y = 0; y < 25; y++) rows.push(b.getLine(b.viewportY + y).translateToString());" \
              " return rows.join('\\n'); })()"

# Where the main menu shows the call's time left (row 23, columns 70 to 77).
TIME_LEFT = {(23, column) for column in range(70, 78)}

# The PC's text colours (as its VGA card shows them), by ANSI number.
PC_PALETTE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
              (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
              (255, 85, 255), (85, 255, 255), (255, 255, 255)]
# Where the terminal's cells are on the page, in pixels: [left, top, width, height].
GRID = """(() => {
  const r = document.querySelector('.xterm-screen').getBoundingClientRect();
  return [r.left, r.top, r.width / 80, r.height / 25];
})()"""

PYTE_COLOURS = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]

# The walkthrough's moves as a browser caller makes them: walking and
# climbing on the cursor keys, jumping on the keypad.
BROWSER_KEYS = {b"4": "ArrowLeft", b"6": "ArrowRight", b"8": "ArrowUp", b"2": "ArrowDown",
                b"7": "numpad7", b"9": "numpad9", b"1": "numpad1", b"3": "numpad3"}


def pyte_cells(screen):
    """A pyte screen's cells in the terminal's form."""
    def colour(name):
        return -1 if name == "default" else PYTE_COLOURS.index(name)
    return [[[c.data, colour(c.fg), colour(c.bg), bool(c.bold), bool(c.reverse)]
             for c in (screen.screen.buffer[y][x] for x in range(80))] for y in range(25)]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise AssertionError("nothing listens on port %d" % port)


class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.addCleanup(wait_for_children)  # last: whatever the test's programs left
        self.assertTrue(os.path.exists(os.path.join(WEB, "node_modules", "@xterm", "xterm", "lib", "xterm.js")),
                        "contrib/web has no node_modules (scripts/install-deps runs npm ci)")
        self.assertIsNotNone(shutil.which("websockify"), "websockify is not installed")

    def telnet_service(self):
        """A door directory and a telnet service for one call in it."""
        door_dir = harness.door_dir()
        self.addCleanup(shutil.rmtree, door_dir, True)
        listener = Listener()
        self.addCleanup(self.end_service, listener)
        listener.serve_one(ARGV[0], ARGV, cwd=door_dir, environment={"QUABBLER_COM1": "telnet:0"},
                           stderr_to_socket=False)
        return door_dir, listener

    def end_service(self, listener):
        listener.close()
        try:
            if os.waitpid(listener.pid, os.WNOHANG)[0] == 0:
                os.kill(listener.pid, signal.SIGKILL)
                os.waitpid(listener.pid, 0)
        except ChildProcessError:
            pass  # already waited for

    def websockify(self, telnet_port):
        port = free_port()
        bridge = subprocess.Popen(["websockify", "--web", WEB, "127.0.0.1:%d" % port, "127.0.0.1:%d" % telnet_port],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def end():
            end_group(bridge.pid)  # websockify and its connections' processes
            bridge.wait()
        self.addCleanup(end)
        wait_port(port)
        return port

    def telnet_caller(self):
        """A telnet caller of another call, whose screen is the page's
        reference."""
        _, listener = self.telnet_service()
        caller = TelnetCaller(listener.port)
        self.addCleanup(caller.sock.close)
        return caller

    def wait_on_page(self, page, text, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.chromium.evaluate(page, SCREEN_TEXT):
                return
            time.sleep(0.1)
        raise AssertionError("%r not on the page:\n%s" % (text, self.chromium.evaluate(page, SCREEN_TEXT)))

    def assert_same_cells(self, page, caller, what):
        """The page's cells are the telnet caller's at the same moment: the
        page read between two readings of the caller's screen that agree (a
        clock on the screen may tick between them; then it is read again).
        Two things on the screen go by each call's own clock: the time left
        and the spinner at the cursor; those cells' attributes are compared,
        their text only for its form."""
        for _ in range(5):
            caller.pump(0.3)
            before = pyte_cells(caller.screen)
            cells = self.chromium.evaluate(page, CELLS)
            cursor = self.chromium.evaluate(page, CURSOR)
            caller.pump(0.05)
            if pyte_cells(caller.screen) == before:
                break
        self.assertEqual(cursor, [caller.screen.screen.cursor.x + 1, caller.screen.screen.cursor.y + 1], what)
        own_clock = TIME_LEFT | {(cursor[1], cursor[0])}
        differences = ["row %d column %d: page %r, terminal %r" % (y + 1, x + 1, cells[y][x], before[y][x])
                       for y in range(25) for x in range(80)
                       if cells[y][x][1:] != before[y][x][1:]
                       or (cells[y][x][0] != before[y][x][0] and (y + 1, x + 1) not in own_clock)]
        self.assertEqual(differences[:10], [], what)
        shown = "".join(cells[23 - 1][column - 1][0] for _, column in sorted(TIME_LEFT))
        self.assertRegex(shown, r"^ *(00:29:\d\d|00:30:00)?$", what)
        self.assertIn(cells[cursor[1] - 1][cursor[0] - 1][0], " |/-\\", what)

    def assert_colours_shown(self, page):
        """Full blocks show their foreground and blanks their background in
        the PC's colours (bold as the bright ones), at each cell's middle;
        the cursor's cell shows the cursor."""
        cells = self.chromium.evaluate(page, CELLS)
        cursor_x, cursor_y = self.chromium.evaluate(page, CURSOR)
        left, top, width, height = self.chromium.evaluate(page, GRID)
        picture = self.chromium.screenshot(page)
        checked, wrong = 0, []
        for y in range(25):
            for x in range(80):
                text, fg, bg, bold, inverse = cells[y][x]
                if inverse or text not in ("\u2588", " ") or (x + 1, y + 1) == (cursor_x, cursor_y):
                    continue
                if text == "\u2588":
                    expected = PC_PALETTE[(fg if fg >= 0 else 7) + (8 if bold and 0 <= fg < 8 else 0)]
                else:
                    expected = PC_PALETTE[bg if bg >= 0 else 0]
                shown = picture.pixel(int(left + (x + 0.5) * width), int(top + (y + 0.5) * height))
                checked += 1
                if shown != expected:
                    wrong.append("row %d column %d %r: %r, not %r" % (y + 1, x + 1, text, shown, expected))
        self.assertGreater(checked, 1000)
        self.assertEqual(wrong[:10], [])

    def test_a_caller_plays_level_1_in_the_browser_and_closing_the_tab_drops_the_call(self):
        caller = self.telnet_caller()
        door_dir, listener = self.telnet_service()
        web_port = self.websockify(listener.port)
        self.chromium = browser.Browser()
        self.addCleanup(self.chromium.close)
        tab, page = self.chromium.open_page("http://127.0.0.1:%d/" % web_port)

        self.wait_on_page(page, "Press Any Key...")
        caller.wait_for("Press Any Key...", timeout=WAIT)
        self.assertEqual(self.chromium.evaluate(page, "document.title"), "Quabbler")
        self.assertEqual(self.chromium.evaluate(page, "[window.quabbler.terminal.cols, window.quabbler.terminal.rows]"),
                         [80, 25])
        self.assert_same_cells(page, caller, "the title")
        self.assert_colours_shown(page)
        self.chromium.press(page, " ")
        caller.send(b" ", settle=0)
        self.wait_on_page(page, "Main Menu")
        caller.wait_for("Main Menu", timeout=WAIT)
        time.sleep(0.5)
        self.assert_same_cells(page, caller, "the main menu")
        caller.send(b"q", settle=0)

        self.chromium.press(page, "p")
        self.wait_on_page(page, "Health")
        moment = time.monotonic() + 0.5
        for key, pause in harness.walkthrough(1):
            time.sleep(max(0.0, moment - time.monotonic()))
            if key:
                self.chromium.press(page, BROWSER_KEYS.get(key, key.decode()))
            moment += pause
        self.wait_on_page(page, "Level Complete!")

        self.chromium.close_tab(tab)
        self.assertEqual(listener.wait(timeout=WAIT), 2)
        messages = [m for _, m in harness.log_entries(door_dir)]
        self.assertIn("ERROR: Carrier Lost!", messages)
        self.assertTrue(any(m.startswith("Level Play: WEB CALLER  Node: 0  Level: 1 ") for m in messages), messages)


if __name__ == "__main__":
    unittest.main()
