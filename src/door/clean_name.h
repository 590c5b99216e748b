// The caller's name made fit for the files that keep it: the user base, the
// log, the top ten and the bulletins hold code page 437 text that every
// later caller is shown, so a board's name must not carry control bytes (an
// ESC[2J or a BEL would act on every screen that shows it).
#pragma once

#include <cstdint>
#include <string>

// True when `text` is well-formed UTF-8 with at least one character beyond
// ASCII. Such a name is taken for UTF-8: code page 437 text, whose bytes
// above 7Fh are letters and lines standing alone, is well-formed UTF-8 with
// a multi-byte sequence only by a rare chance (a lead byte such as "├" or
// "╚" followed by just the right Greek or shaded glyphs), which no name has.
bool LooksLikeUtf8(const std::string& text);

// A UTF-8 text in code page 437, '?' for a character it has no glyph for;
// any other text as it stands.
std::string InCp437(const std::string& text);

// True for a byte that every caller's terminal draws as a glyph of its own:
// printable ASCII, and code page 437's upper half but for 9Bh to 9Fh. Those
// five (the symbols ¢ £ ¥ ₧ ƒ, no letter of a name) are the C1 controls
// CSI, ST, OSC, PM and APC on a terminal that reads 8-bit controls (xterm
// outside UTF-8, the Linux console's CSI), where a raw 9Bh followed by "2J"
// would clear the screen: a code page 437 caller is sent bytes as they are,
// so a name from the network must not hold them. The accented letters of
// 80h to 9Ah stay: names need them, and a terminal that read them as
// controls would not be showing code page 437 at all.
bool DrawnAsItIs(uint8_t byte);

// `text` without the bytes that are not DrawnAsItIs: the control bytes
// (below 20h, and 7Fh) and 9Bh to 9Fh.
std::string WithoutControlBytes(const std::string& text);

// `text` with each byte that is not DrawnAsItIs turned into '?': what the
// log holds, so that a name or a file name from the network can neither
// start a line of its own there (a forged entry) nor act on the terminal
// the sysop reads the log on.
std::string WithControlsShown(const std::string& text);

// The most of a name that the caller's record holds (its name field).
constexpr std::size_t kCallerNameMax = 64;

// The name as the program keeps it: in code page 437, without control
// bytes, cut to what the record holds, so that the log-on, the log and the
// record all show the one name a caller is known by.
std::string CleanCallerName(const std::string& name);

// True when the name holds nothing but blanks (or nothing at all).
bool NameIsBlank(const std::string& name);
