// Text helpers. Texts are std::string holding code page 437 bytes; a text
// with a declared maximum is cut to it by `CutText` where it is built.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The longest text the program keeps (a DOS length-prefixed string).
constexpr std::size_t kMaxText = 255;

// `text` cut to at most `max` characters.
std::string CutText(std::string text, std::size_t max = kMaxText);

// Letters a-z become A-Z; every other byte, those above 127 included, stays.
void UpperCase(std::string& text);
std::string UpperCaseOf(std::string text);

// The part of `text` before the first `separator`, removed from `text`
// together with the separator; the empty text (and `text` unchanged) when
// there is no separator.
std::string SplitAt(char separator, std::string& text);

// The lines of `bytes` without their LF; a last line without one counts.
std::vector<std::string> LinesOf(const std::string& bytes);
// `line` cut at its first `count - 1` tabs into `count` fields, the last
// keeping any tabs after them; nothing when it has fewer tabs.
std::optional<std::vector<std::string>> TabFields(const std::string& line, std::size_t count);

// Decimal text of `value`, and the same with a "0" in front of one digit.
std::string DecimalText(long value);
std::string TwoDigits(long value);

// `value` in decimal, right-aligned in `width` columns; a longer number
// takes more.
std::string RightAligned(long value, int width);
// `text` with spaces after it up to `width` characters; never cut.
std::string PaddedRight(const std::string& text, std::size_t width);
