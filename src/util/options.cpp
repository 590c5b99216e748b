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

int32_t ParseLongint(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return kNoNumber;

  // The magnitude is bounded as it grows, so no digit string can overflow.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return kNoNumber;
    value = value * base + digit;
    if (value > limit) return kNoNumber;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::optional<int32_t> ParseSaturatedLongint(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return std::nullopt;
    // Once past the range the digits still have to be digits, but the
    // value stays at the range's end.
    value = value > limit ? value : value * base + digit;
  }
  if (value > limit) value = limit;
  return static_cast<int32_t>(negative ? -value : value);
}
