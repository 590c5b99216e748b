/*
 * Feeds arguments and environment values to a fake platform and checks what the option look-up and
 * the number rules make of them. Arguments are joined into one tail, the first /NAME: in it is
 * found without regard to case, and its value ends at a blank or a closing quote. The environment
 * is asked only when no such option stands in the tail, and number options parse the text found.
 */
#include "util/options.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

struct OptionCase {
  std::vector<std::string> arguments;
  std::string name;
  std::string expected;
};

TEST(GetOption, ReadsTheCommandTail) {
  // The argument /F:Two Words is joined as /F:"Two Words", so its value runs to the closing quote;
  // a quote never closed gives the empty text. The colon is part of the search, so Bau does not
  // match /Baud:, and of two equal names the first wins.
  const OptionCase cases[] = {
      {{"/port:2", "/BAUD:2400"}, "Port", "2"},
      {{"/port:2", "/BAUD:2400"}, "baud", "2400"},
      // The board quoted the value; the shell removed the quotes.
      {{"/F:Two Words", "/L:x"}, "F", "Two Words"},
      {{"/F:Two Words", "/L:x"}, "L", "x"},
      // Quotes that reach the program are the value's own.
      {{"/F:\"Two", "Words\"", "/L:x"}, "F", "Two Words"},
      {{"/F:\"Two", "Words"}, "F", ""},
      {{"/Min:5", "/Drop:C:\\BBS\\Door.Sys"}, "DROP", "C:\\BBS\\Door.Sys"},
      {{"/Drop:c:\\bbs\\door.sys"}, "Drop", "c:\\bbs\\door.sys"},
      {{"/Port:", "/Baud:2400"}, "Port", ""},
      {{"/Port:"}, "Port", ""},
      {{"/Baud:2400"}, "Bau", ""},
      {{"/Min:30"}, "min", "30"},
      {{"/Min:1", "/MIN:2"}, "Min", "1"},
  };
  for (const OptionCase& c : cases) {
    platform::FakePlatform fake;
    fake.arguments = c.arguments;
    EXPECT_EQ(GetOption(c.name), c.expected) << c.name << " in " << CommandTail();
  }
}

TEST(GetOption, FallsBackToTheEnvironment) {
  platform::FakePlatform fake;
  fake.arguments = {"/port:2", "/BAUD:2400"};
  EXPECT_EQ(GetOption("Min"), "");
  // GetOption asks for C_MIN, so this also relies on the fake matching environment names without
  // regard to case.
  fake.SetEnv("c_min", "45");
  EXPECT_EQ(GetOption("Min"), "45");
  // The command line wins over the environment.
  fake.SetEnv("C_PORT", "3");
  EXPECT_EQ(GetOption("port"), "2");
  // The environment's value is taken whole, blanks included.
  fake.SetEnv("C_F", "Two Words");
  EXPECT_EQ(GetOption("F"), "Two Words");
}

TEST(CommandTail, JoinsArgumentsAndRequotesBlanks) {
  platform::FakePlatform fake;
  fake.arguments = {"/F:Two Words", "/L:x", "loose word", "/N:\"q z\""};
  // With no colon the whole argument is quoted, and one that already holds a quote is left as it
  // is.
  EXPECT_EQ(CommandTail(), "/F:\"Two Words\" /L:x \"loose word\" /N:\"q z\"");
  fake.arguments = {};
  EXPECT_EQ(CommandTail(), "");
  // No 127-character cut.
  const std::string longValue(300, 'a');
  fake.arguments = {"/F:" + longValue};
  EXPECT_EQ(GetOption("F"), longValue);
}

struct NumberCase {
  std::string value;
  int32_t expected;
};

TEST(GetNumOption, ConvertsByTheNumberRule) {
  // The limit depends on the sign: 2147483648 is one too many, but -2147483648 is the lowest
  // longint. The row for 2147483647 gives the same result as kNoNumber, so it cannot tell the two
  // apart.
  const NumberCase cases[] = {
      {"2", 2},
      {"2400", 2400},
      {"$10", 16},
      {"$ff", 255},
      {"-$10", -16},
      {"+7", 7},
      {"-12", -12},
      {"2x", kNoNumber},
      {"-", kNoNumber},
      {"+", kNoNumber},
      {"$", kNoNumber},
      {"$g", kNoNumber},
      {"", kNoNumber},
      {"2147483647", 2147483647},
      {"2147483648", kNoNumber},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", kNoNumber},
      {"99999999999999999999999", kNoNumber},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", kNoNumber},
  };
  for (const NumberCase& c : cases) {
    platform::FakePlatform fake;
    fake.arguments = {"/Port:" + c.value};
    EXPECT_EQ(GetNumOption("Port"), c.expected) << "/Port:" << c.value;
  }
}

TEST(GetNumOption, BlankOrMissingValueIsNoNumber) {
  platform::FakePlatform fake;
  fake.arguments = {"/Port:", "/Baud:2400"};
  EXPECT_EQ(GetNumOption("Port"), kNoNumber);
  EXPECT_EQ(GetNumOption("Node"), kNoNumber);
  // The port's caller tests the low 16 bits for -1.
  EXPECT_EQ(static_cast<int16_t>(GetNumOption("Port") & 0xFFFF), -1);
  fake.SetEnv("C_NODE", "  12");
  EXPECT_EQ(GetNumOption("Node"), 12);
}

TEST(ParseLongint, SkipsLeadingBlanksOnly) {
  EXPECT_EQ(ParseLongint("   42"), 42);
  EXPECT_EQ(ParseLongint(" \t-3"), -3);
  EXPECT_EQ(ParseLongint("42 "), kNoNumber);
  // Blanks are skipped only before the sign; after it a blank is simply not a digit.
  EXPECT_EQ(ParseLongint("- 3"), kNoNumber);
  EXPECT_EQ(ParseLongint("   "), kNoNumber);
}

}  // namespace

TEST(ParseSaturatedLongint, ANumberBeyondTheRangeIsItsNearerEnd) {
  struct Case { const char* text; std::optional<int32_t> expected; };
  // The magnitude stops growing past the limit, yet later characters are still checked, so
  // 999999999999x is no number rather than a clamped one. The clamp uses the sign's own limit,
  // which takes -99999999999 to -2147483648.
  const Case cases[] = {
      {"65535", 65535},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {" $FFFFFFFFFF", 2147483647},
      {"-5", -5},
      {"lots", std::nullopt},
      {"999999999999x", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSaturatedLongint(c.text), c.expected) << c.text;
}
