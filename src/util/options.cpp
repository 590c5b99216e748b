#include "util/options.h"

#include "platform/platform.h"
#include "util/text.h"

namespace {

// An argument that holds a blank reached us whole because the board quoted
// it; the quotes are put back around the value so that the quote rule of the
// look-up sees it as one value again.
std::string RequoteArgument(const std::string& argument) {
  const std::size_t blank = argument.find(' ');
  if (blank == std::string::npos || argument.find('"') != std::string::npos) return argument;
  const std::size_t colon = argument.find(':');
  if (colon != std::string::npos && colon < blank)
    return argument.substr(0, colon + 1) + '"' + argument.substr(colon + 1) + '"';
  return '"' + argument + '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string CommandTail() {
  std::string tail;
  for (const std::string& argument : platform::Sys().Arguments()) {
    if (!tail.empty()) tail += ' ';
    tail += RequoteArgument(argument);
  }
  return tail;
}

std::string GetOption(const std::string& name) {
  const std::string upperName = UpperCaseOf(name);
  const std::string tail = CommandTail();
  const std::size_t at = UpperCaseOf(tail).find("/" + upperName + ":");
  if (at == std::string::npos)
    return platform::Sys().Environment("C_" + upperName).value_or(std::string());

  std::string rest = tail.substr(at + upperName.size() + 2);
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string::npos) return std::string();
    return rest.substr(1, close - 1);
  }
  const std::size_t blank = rest.find(' ');
  if (blank != std::string::npos) rest.resize(blank);
  return rest;
}

int32_t GetNumOption(const std::string& name) { return ParseLongint(GetOption(name)); }

namespace {

// A number text as the options and the drop files write it: blanks first, a
// sign, '$' for hexadecimal, then digits only. The magnitude stops growing
// once it is past the longint range (the digits must still be digits), so
// no digit string can overflow.
struct ScannedNumber {
  bool digits = false;  // a sign or '$' alone, or anything not a digit, is no number
  bool negative = false;
  int64_t magnitude = 0;
  int64_t limit = 0;  // the largest magnitude of the sign's range
};

ScannedNumber ScanNumber(const std::string& text) {
  ScannedNumber n;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return n;
  n.limit = n.negative ? 2147483648LL : 2147483647LL;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return n;
    if (n.magnitude <= n.limit) n.magnitude = n.magnitude * base + digit;
  }
  n.digits = true;
  return n;
}

}  // namespace

int32_t ParseLongint(const std::string& text) {
  const ScannedNumber n = ScanNumber(text);
  if (!n.digits || n.magnitude > n.limit) return kNoNumber;
  return static_cast<int32_t>(n.negative ? -n.magnitude : n.magnitude);
}

std::optional<int32_t> ParseSaturatedLongint(const std::string& text) {
  const ScannedNumber n = ScanNumber(text);
  if (!n.digits) return std::nullopt;
  const int64_t magnitude = n.magnitude > n.limit ? n.limit : n.magnitude;
  return static_cast<int32_t>(n.negative ? -magnitude : magnitude);
}
