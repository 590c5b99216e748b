// The option look-up on any command line and environment. The input is
// split at newlines: as many arguments as its first byte says (0 to 7), then
// the values of C_PORT, C_BAUD, C_MIN, C_F, C_L, C_DROP, C_DOR and C_CHAIN.
// Each value found must come from the command tail or, when the tail does
// not hold the option, be the variable itself; the number of an option is
// the plain number rule applied to its text, checked against a model.
#include <array>
#include <string>

#include "fuzz/fuzz_support.h"
#include "util/options.h"
#include "util/text.h"

namespace {

constexpr std::array<const char*, 8> kNames = {"Port", "Baud", "Min", "F", "L", "Drop", "Dor", "Chain"};

// Blanks or tabs, a sign, then decimal digits or "$" and hexadecimal digits,
// nothing after them, and a value that fits a longint.
int32_t ModelNumber(const std::string& text) {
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
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return kNoNumber;
    value = value * base + digit;
    if (value > 2147483648LL) return kNoNumber;
  }
  if (negative) value = -value;
  if (value < -2147483648LL || value > 2147483647LL) return kNoNumber;
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  platform::FakePlatform& fake = fuzz::Fake();
  const int argumentCount = data[0] % 8;
  ++data;
  --size;
  fake.arguments.clear();
  fake.environment.clear();
  for (int i = 0; i < argumentCount && size > 0; ++i) fake.arguments.push_back(fuzz::TakeUntil(data, size, '\n'));
  for (std::size_t i = 0; i < kNames.size() && size > 0; ++i)
    fake.SetEnv("C_" + UpperCaseOf(kNames[i]), fuzz::TakeUntil(data, size, '\n'));

  const std::string tail = CommandTail();
  const std::string upperTail = UpperCaseOf(tail);
  for (const char* name : kNames) {
    const std::string value = GetOption(name);
    const bool inTail = upperTail.find("/" + UpperCaseOf(name) + ":") != std::string::npos;
    if (inTail) {
      FUZZ_CHECK(tail.find(value) != std::string::npos, "an option value that is not in the command tail");
    } else {
      const auto variable = fake.Environment("C_" + UpperCaseOf(name));
      FUZZ_CHECK(value == variable.value_or(std::string()), "a value other than the environment variable");
    }
    const int32_t number = GetNumOption(name);
    FUZZ_CHECK(number == ParseLongint(value), "GetNumOption is not the number of GetOption");
    FUZZ_CHECK(number == ModelNumber(value), "a number that the number rule does not give");
  }
  return 0;
}
