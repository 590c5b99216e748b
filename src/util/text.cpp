/*
 * Cuts, upper-cases, splits and pads byte strings. The helpers return new strings, except that
 * UpperCase and SplitAt change the caller's own, which lets repeated SplitAt calls peel fields off
 * the front. Lengths and widths count bytes.
 */
#include "util/text.h"

std::string CutText(std::string text, std::size_t max) {
  // The test matters: resize on a shorter text would lengthen it with NUL bytes.
  if (text.size() > max) text.resize(max);
  return text;
}

void UpperCase(std::string& text) {
  // Only a-z: the code page 437 letters above 127 are kept as typed, so
  // that names in the user base keep comparing as they always have.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string UpperCaseOf(std::string text) {
  UpperCase(text);
  return text;
}

std::string SplitAt(char separator, std::string& text) {
  const std::size_t p = text.find(separator);
  // A leading separator also returns the empty text, but then the separator is removed: " ab"
  // leaves "ab".
  if (p == std::string::npos) return std::string();
  std::string before = text.substr(0, p);
  text.erase(0, p + 1);
  return before;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    // Steps over the LF. In "a\n" this reaches the size, so no empty last line is added.
    at = end + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> TabFields(const std::string& line, std::size_t count) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  // A count of 0 acts like 1: the whole line comes back as one field.
  while (count > 0 && fields.size() + 1 < count) {
    const std::size_t tab = line.find('\t', from);
    if (tab == std::string::npos) return std::nullopt;
    fields.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  fields.push_back(line.substr(from));
  return fields;
}

std::string DecimalText(long value) { return std::to_string(value); }

std::string TwoDigits(long value) {
  std::string text = DecimalText(value);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

std::string RightAligned(long value, int width) {
  std::string text = DecimalText(value);
  // Compared as int, so a negative width pads nothing instead of turning into a huge unsigned one.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string PaddedRight(const std::string& text, std::size_t width) {
  std::string padded = text;
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}
