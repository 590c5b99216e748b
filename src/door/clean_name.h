// The caller's name made fit for the files that keep it: the user base, the
// log, the top ten and the bulletins hold code page 437 text that every
// later caller is shown, so a board's name must not carry control bytes (an
// ESC[2J or a BEL would act on every screen that shows it).
#pragma once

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

// `text` without its control bytes (below 20h, and 7Fh).
std::string WithoutControlBytes(const std::string& text);

// The most of a name that the caller's record holds (its name field).
constexpr std::size_t kCallerNameMax = 64;

// The name as the program keeps it: in code page 437, without control
// bytes, cut to what the record holds, so that the log-on, the log and the
// record all show the one name a caller is known by.
std::string CleanCallerName(const std::string& name);

// True when the name holds nothing but blanks (or nothing at all).
bool NameIsBlank(const std::string& name);
