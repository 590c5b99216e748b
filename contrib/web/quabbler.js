// Quabbler in the browser: an 80 by 25 terminal with the PC's 16 colours,
// connected by a WebSocket to websocketd, which starts a door for each
// connection and carries the bytes to and from it. The door speaks code
// page 437 and telnet; the page speaks both back.
import { decodeCp437, encodeCp437 } from "./cp437.js";
import { doorwayBytes } from "./keys.js";
import { TelnetFilter } from "./telnet.js";

// The colours of a PC's text screen, in ANSI order (black, red, green,
// brown, blue, magenta, cyan, grey, then the bright ones).
const PC_COLOURS = {
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  foreground: "#aaaaaa", background: "#000000", cursor: "#aaaaaa",
};

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  theme: PC_COLOURS,
  // Bold text in the bright colours, as the PC shows the door's ESC[1m.
  drawBoldTextInBrightColors: true,
  // A font with every code page 437 glyph (box, block and line
  // characters included), where the machine has one.
  fontFamily: "'DejaVu Sans Mono', 'Liberation Mono', monospace",
  fontSize: 16,
  convertEol: false,
});
terminal.open(document.getElementById("terminal"));
terminal.focus();

const status = document.getElementById("status");
const here = new URL(window.location.href);
const address = (here.protocol === "https:" ? "wss://" : "ws://") + here.host + "/";
// No subprotocol: websocketd (--binary) carries the bytes as they are.
const socket = new WebSocket(address);
socket.binaryType = "arraybuffer";

function send(bytes) {
  if (socket.readyState === WebSocket.OPEN) socket.send(bytes);
}

const telnet = new TelnetFilter(send);

socket.addEventListener("message", (event) => {
  const plain = telnet.receive(new Uint8Array(event.data));
  if (plain.length) terminal.write(decodeCp437(plain));
});
socket.addEventListener("close", () => {
  status.textContent = "The call has ended.";
  window.quabbler.ended = true;
});

// A key that the door reads as a PC key goes out as one; what the terminal
// makes of the rest (letters, digits, Enter, Escape) goes out in code page
// 437, unknown characters left out.
terminal.attachCustomKeyEventHandler((event) => {
  const bytes = doorwayBytes(event);
  if (bytes === null) return true;
  send(bytes);
  event.preventDefault();
  return false;
});
terminal.onData((text) => {
  const bytes = [];
  for (const character of text) {
    const byte = encodeCp437(character);
    if (byte >= 0) bytes.push(byte);
  }
  if (bytes.length) send(TelnetFilter.escape(bytes));
});

// For whoever looks from outside (the tests): the terminal and whether the
// call has ended.
window.quabbler = { terminal, ended: false };
