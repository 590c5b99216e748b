// Code page 437, the door's character set, as Unicode. Bytes below 80h are
// ASCII: the door's control bytes (CR, LF, BS, BEL, ESC) stay controls, as
// on an ANSI terminal.
const HIGH_HALF =
  "ÇüéâäàåçêëèïîìÄÅ" +
  "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ" +
  "áíóúñÑªº¿⌐¬½¼¡«»" +
  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧" +
  "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
  "αßΓπΣσµτΦΘΩδ∞φε∩" +
  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";

// Text for the terminal from the door's bytes.
export function decodeCp437(bytes) {
  let text = "";
  for (const byte of bytes) {
    text += byte < 0x80 ? String.fromCharCode(byte) : HIGH_HALF[byte - 0x80];
  }
  return text;
}

// The door's byte for a character the caller typed, or -1 for one that
// code page 437 does not have.
export function encodeCp437(character) {
  const code = character.codePointAt(0);
  if (code < 0x80) return code;
  const index = HIGH_HALF.indexOf(character);
  return index < 0 ? -1 : 0x80 + index;
}
