// The caller's keys as the door reads them. The door knows the PC's keys:
// the cursor and navigation keys arrive as NUL and the key's PC scan code
// (as terminals of BBS callers send them), which the door reads like the
// keypad digits. The browser's cursor keys, Home, End, Page Up and Page
// Down, and the keypad's with Num Lock off, are sent so; everything else is
// what the terminal makes of it.
const SCAN_CODES = {
  Home: 0x47, ArrowUp: 0x48, PageUp: 0x49,
  ArrowLeft: 0x4b, ArrowRight: 0x4d,
  End: 0x4f, ArrowDown: 0x50, PageDown: 0x51,
};

// The bytes for a key press, or null when the terminal should handle it.
export function doorwayBytes(event) {
  if (event.type !== "keydown" || event.altKey || event.ctrlKey || event.metaKey) return null;
  const scan = SCAN_CODES[event.key];
  return scan === undefined ? null : Uint8Array.from([0, scan]);
}
