"""A real headless Chromium (Debian's package) driven through the DevTools
protocol on a pipe: the browser reads commands from its descriptor 3 and
writes answers and events to 4, each a JSON text ended by a NUL byte."""

import base64
import json
import os
import select
import shutil
import struct
import tempfile
import time
import zlib

from orphans import adopt_orphans, end_group

# What each page needs from the browser and nothing more: no network of its
# own (updates, sync, QUIC), no GPU, a profile of its own.
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe", "--window-size=900,600"]


def chromium_program():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise AssertionError("chromium is not installed (scripts/install-deps installs it)")


class Browser:
    """One browser with a new empty profile; close() ends it and everything
    it started, and removes the profile."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="quabbler-chromium-")
        self.log_path = os.path.join(self.profile, "chromium.log")
        flags = FLAGS + ["--user-data-dir=" + os.path.join(self.profile, "data")]
        # Chromium's own sandbox does not run for root; anyone else keeps it.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        adopt_orphans()  # the browser's helpers are waited for here
        commands_read, self.commands = os.pipe()
        self.answers, answers_write = os.pipe()
        program = chromium_program()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()  # one process group: close() ends all of it
                log = os.open(self.log_path, os.O_WRONLY | os.O_CREAT, 0o600)
                null = os.open(os.devnull, os.O_RDONLY)
                os.dup2(null, 0)
                os.dup2(log, 1)
                os.dup2(log, 2)
                os.dup2(commands_read, 3)
                os.dup2(answers_write, 4)
                os.closerange(5, 1024)
                os.execv(program, [program] + flags + ["about:blank"])
            finally:
                os._exit(127)
        os.close(commands_read)
        os.close(answers_write)
        self.next_id = 0
        self.pending = b""
        self.events = []

    # --- the protocol ------------------------------------------------------
    def _read_message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the browser did not answer in time")
            ready, _, _ = select.select([self.answers], [], [], left)
            if ready:
                data = os.read(self.answers, 1 << 20)
                if not data:
                    raise AssertionError("the browser ended:\n" + self.log())
                self.pending += data
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, timeout=30.0, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") != self.next_id:
                self.events.append(answer)
                continue
            if "error" in answer:
                raise AssertionError("%s failed: %s" % (method, answer["error"]))
            return answer.get("result", {})

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    # --- pages -------------------------------------------------------------
    def open_page(self, url):
        """A new tab showing `url`; returns (target, session)."""
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        # A headless tab is never focused; the terminal needs focus to take keys.
        self.call("Emulation.setFocusEmulationEnabled", session, enabled=True)
        self.call("Page.enable", session)
        self.call("Page.navigate", session, url=url)
        return target, session

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", session, expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError("the page failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def screenshot(self, session):
        """What the tab shows, as a Picture."""
        return Picture(base64.b64decode(self.call("Page.captureScreenshot", session, format="png")["data"]))

    def press(self, session, key):
        """A key pressed and released, as the keyboard gives it: `key` is
        one of KEYS."""
        down = dict(KEYS[key])
        text = down.pop("text", None)
        self.call("Input.dispatchKeyEvent", session, type="keyDown" if text else "rawKeyDown",
                  **down, **({"text": text, "unmodifiedText": text} if text else {}))
        self.call("Input.dispatchKeyEvent", session, type="keyUp", **down)

    def close_tab(self, target):
        self.call("Target.closeTarget", targetId=target)

    def close(self):
        try:
            if self.pid:
                try:
                    self.call("Browser.close", timeout=5)
                except (AssertionError, OSError):
                    pass
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline and os.waitpid(self.pid, os.WNOHANG)[0] == 0:
                    time.sleep(0.05)
                # Whatever of the browser is left, its helpers included.
                end_group(self.pid)
                try:
                    os.waitpid(self.pid, 0)
                except ChildProcessError:
                    pass  # waited for above
                self.pid = None
        finally:
            for fd in (self.commands, self.answers):
                try:
                    os.close(fd)
                except OSError:
                    pass
            shutil.rmtree(self.profile, ignore_errors=True)


class Picture:
    """A PNG screenshot's pixels (8-bit RGB or RGBA, as Chromium writes it)."""

    def __init__(self, png):
        assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        at, data = 8, b""
        while at < len(png):
            length, kind = struct.unpack(">I4s", png[at:at + 8])
            body = png[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
                self.step = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                data += body
            at += 12 + length
        self.rows = self._unfiltered(zlib.decompress(data))

    def _unfiltered(self, raw):
        stride, step = self.width * self.step, self.step
        rows, previous, at = [], bytearray(stride), 0
        for _ in range(self.height):
            kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
            at += 1 + stride
            for i in range(stride):
                left = line[i - step] if i >= step else 0
                up = previous[i]
                corner = previous[i - step] if i >= step else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    guess = left + up - corner
                    near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                    line[i] = (line[i] + near[2]) & 0xFF
            rows.append(line)
            previous = line
        return rows

    def pixel(self, x, y):
        """(red, green, blue) at column x, row y."""
        at = x * self.step
        return tuple(self.rows[y][at:at + 3])


def _printable(character, code):
    return {"key": character, "code": code, "text": character, "windowsVirtualKeyCode": ord(character.upper())}


def _keypad(digit):
    # On the keypad, with Num Lock on.
    return {"key": digit, "code": "Numpad" + digit, "text": digit, "location": 3,
            "windowsVirtualKeyCode": 0x60 + int(digit)}


def _navigation(name, code):
    return {"key": name, "code": name, "windowsVirtualKeyCode": code}


KEYS = {
    **{c: _printable(c, "Key" + c.upper()) for c in "abcdefghijklmnopqrstuvwxyz"},
    **{"numpad" + d: _keypad(d) for d in "0123456789"},
    " ": {"key": " ", "code": "Space", "text": " ", "windowsVirtualKeyCode": 32},
    "Enter": {"key": "Enter", "code": "Enter", "text": "\r", "windowsVirtualKeyCode": 13},
    "ArrowLeft": _navigation("ArrowLeft", 37), "ArrowUp": _navigation("ArrowUp", 38),
    "ArrowRight": _navigation("ArrowRight", 39), "ArrowDown": _navigation("ArrowDown", 40),
    "Home": _navigation("Home", 36), "End": _navigation("End", 35),
    "PageUp": _navigation("PageUp", 33), "PageDown": _navigation("PageDown", 34),
}
