"""The door in a browser: contrib/web's page in a real headless Chromium,
served by Debian's websocketd as contrib/web/quabbler-web.service runs it
(one WebSocket, one door on websocketd's pipes). The page must draw the
title and the main menu as a terminal does (the terminal's cells against
those of a telnet caller's screen at the same moment of another call), play
level 1's walkthrough with the keypad and the cursor keys, and closing the
tab must end the call as a lost carrier. Only the page is served, a foreign
Origin is refused, and two browser callers reach the door's log and its
log-in guard each under their own address."""

import base64
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import unittest

import browser
import harness
from harness import free_port
from orphans import end_group, wait_for_children
from test_standalone import Listener, TelnetCaller

WEB = os.path.join(harness.SOURCE, "contrib", "web")
ARGV = [harness.BIN, "/PORT:1", "/F:Web", "/L:Caller", "/Min:30"]
# The places the shipped unit names, and what stands for them here.
SHIPPED_PAGE = "/usr/share/quabbler/web"
SHIPPED_PROGRAM = "/opt/quabbler/bin/quabbler"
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


def wait_port(port, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise AssertionError("nothing listens on port %d" % port)


def shipped_bridge(page, port, door_args=None):
    """websocketd's command line of contrib/web/quabbler-web.service, with
    the page's directory and the program here, listening on `port` of the
    loopback addresses only; `door_args` in place of the door's own."""
    with open(os.path.join(WEB, "quabbler-web.service")) as f:
        line = [l for l in f if l.startswith("ExecStart=")]
    assert len(line) == 1, line
    argv = line[0][len("ExecStart="):].split()
    argv = [a.replace(SHIPPED_PAGE, page).replace(SHIPPED_PROGRAM, harness.BIN) for a in argv]
    assert argv[0] == "/usr/bin/websocketd" and "--port=8023" in argv, argv
    argv[argv.index("--port=8023")] = "--port=%d" % port
    argv[1:1] = ["--address=127.0.0.1", "--address=[::1]"]
    if door_args is not None:
        at = argv.index(harness.BIN)
        argv[at + 1:] = door_args
    return argv


class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.addCleanup(wait_for_children)  # last: whatever the test's programs left
        self.assertTrue(os.path.exists(os.path.join(WEB, "node_modules", "@xterm", "xterm", "lib", "xterm.js")),
                        "contrib/web has no node_modules (scripts/install-deps runs npm ci)")
        self.assertIsNotNone(shutil.which("websocketd"), "websocketd is not installed")
        self.page = os.path.join(harness.door_dir(with_data=False), "web")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.page), True)
        subprocess.run([os.path.join(WEB, "install-page"), self.page], check=True, timeout=30)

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

    def web_service(self, door_args=None):
        """websocketd as shipped, in a door directory of its own; returns
        the directory and the port."""
        door_dir = harness.door_dir()
        self.addCleanup(shutil.rmtree, door_dir, True)
        port = free_port()
        bridge = subprocess.Popen(shipped_bridge(self.page, port, door_args), cwd=door_dir,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def end():
            end_group(bridge.pid)  # websocketd and the doors it started
            bridge.wait()
        self.addCleanup(end)
        wait_port(port)
        return door_dir, port

    def wait_logged(self, door_dir, pattern, count=1, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            path = os.path.join(door_dir, "Quabbler.Log")
            messages = harness.log_messages(door_dir) if os.path.exists(path) else []
            found = [m for m in messages if re.search(pattern, m)]
            if len(found) >= count:
                return found
            self.assertLess(time.monotonic(), deadline, (pattern, messages))
            time.sleep(0.1)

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
        door_dir, web_port = self.web_service(ARGV[1:])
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
        self.wait_logged(door_dir, "^ERROR: Carrier Lost!$")
        messages = harness.log_messages(door_dir)
        self.assertTrue(any(m.startswith("Level Play: WEB CALLER  Node: 0  Level: 1 ") for m in messages), messages)


    def test_only_the_page_is_served_and_a_foreign_origin_is_refused(self):
        door_dir, port = self.web_service()
        for path, status in [("/", 200), ("/xterm.js", 200), ("/xterm.css", 200), ("/quabbler.js", 200),
                             ("/node_modules/", 404), ("/node_modules/@xterm/xterm/package.json", 404),
                             ("/README.md", 404), ("/telnet_test.js", 404), ("/package.json", 404),
                             ("/etc/passwd", 404)]:
            with self.subTest(path=path):
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
                connection.request("GET", path)
                self.assertEqual(connection.getresponse().status, status)
                connection.close()
        for origin, status in [("http://127.0.0.1:%d" % port, 101), ("http://evil.example", 403),
                               ("http://127.0.0.1:%d" % (port + 1), 403), ("null", 403)]:
            with self.subTest(origin=origin):
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
                connection.request("GET", "/", headers={
                    "Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Version": "13",
                    "Sec-WebSocket-Key": base64.b64encode(os.urandom(16)).decode(), "Origin": origin})
                self.assertEqual(connection.getresponse().status, status)
                connection.close()
        # The one call let in ends as the connection closes; no other started.
        self.wait_logged(door_dir, "^ERROR: Carrier Lost!$")
        self.assertEqual(len(self.wait_logged(door_dir, "^ERROR: ")), 1)

    def test_two_browser_callers_are_counted_apart_by_their_own_addresses(self):
        door_dir, port = self.web_service()
        self.chromium = browser.Browser()
        self.addCleanup(self.chromium.close)
        # One registers from 127.0.0.1; the other, from ::1, gives a wrong
        # password for the name.
        for host, lines, wanted in [("127.0.0.1", ("mallory", "rightpassword", "rightpassword"),
                                     "^New Caller: mallory from 127.0.0.1$"),
                                    ("[::1]", ("mallory", "wrongpassword"),
                                     "^Log-in Failure: mallory from ::1 ")]:
            _, page = self.chromium.open_page("http://%s:%d/" % (host, port))
            self.wait_on_page(page, "Your name:")
            for line in lines:
                for key in line:
                    self.chromium.press(page, key)
                self.chromium.press(page, "Enter")
                time.sleep(0.3)
            self.wait_logged(door_dir, wanted)
        messages = harness.log_messages(door_dir)
        self.assertEqual([m for m in messages if " from " in m and "127.0.0.1" not in m and "::1" not in m], [],
                         messages)
        # The guard counts the failure against the address it came from (A:
        # an address's failures, P: a name's from an address), and knows the
        # registering caller's address as the owner's (K).
        entries = [line.split(b"\t") for line in harness.read(os.path.join(door_dir, "Quabbler.Try")).splitlines()]
        failed_from = {fields[3] for fields in entries if fields[0] in (b"A", b"P")}
        self.assertEqual(failed_from, {b"::1"}, entries)
        self.assertIn([b"K", b"127.0.0.1", b"MALLORY"], [[f[0], f[3], f[4]] for f in entries])


if __name__ == "__main__":
    unittest.main()
