/*
 * Checks the INI reader through ParseIni and Get, then the address functions that give mailers
 * their file names. Both refusal tests run tables of short inputs, so a new case is one more row.
 */
#include "league/ini_file.h"

#include <gtest/gtest.h>

#include "league/ftn_address.h"

namespace league {
namespace {

// The text mixes CRLF ends, blanks around keys and values, a trailing comment and a key repeated
// in another case.
TEST(IniFile, ReadsSectionsValuesAndCommentsInAnyCase) {
  const IniFile ini = ParseIni(
      "; a comment line\r\n[League]\r\nName = Quabbler League One     ; shown to callers\r\n"
      "  id=QL1\r\n\r\n[Board 777:1/1]\r\nOUTBOX=/bbs/box\r\nOutbox=/bbs/box2\r\n");
  EXPECT_TRUE(ini.problems.empty());
  ASSERT_EQ(ini.sections.size(), 2u);
  EXPECT_EQ(ini.sections[0].name, "League");
  EXPECT_EQ(ini.sections[0].Get("NAME"), "Quabbler League One");
  EXPECT_EQ(ini.sections[0].Get("Id"), "QL1");
  // An absent key gives nullopt, which callers can tell from an empty value.
  EXPECT_EQ(ini.sections[0].Get("Key"), std::nullopt);
  EXPECT_EQ(ini.sections[1].name, "Board 777:1/1");
  EXPECT_EQ(ini.sections[1].Get("outbox"), "/bbs/box2");  // the last one stands
}

TEST(IniFile, NamesTheLinesItCannotRead) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"Name=x\n", "line 1: a value before the first [section]"},
      {"[League]\njust words\n", "line 2: not a Key=Value line"},
      {"[League]\n=value\n", "line 2: not a Key=Value line"},
      {"[League\n", "line 1: a section name stands in [brackets]"},
      {"[ ]\n", "line 1: a section name stands in [brackets]"},
  };
  for (const auto& c : cases) {
    const IniFile ini = ParseIni(c.text);
    // The count is asserted first, since the next line reads element 0.
    ASSERT_EQ(ini.problems.size(), 1u) << c.text;
    EXPECT_EQ(ini.problems[0], c.problem);
  }
}

TEST(FtnAddress, ReadsAndWritesAddressesAndFlowFiles) {
  // The refused rows sit at the edges: zone 0, 32768 as one past the top, a trailing blank, and a
  // dot with no point after it.
  const struct {
    const char* text;
    bool valid;
    const char* written;
  } cases[] = {
      {"777:1/2", true, "777:1/2"}, {"2:5020/1042.7", true, "2:5020/1042.7"}, {"1:0/0", true, "1:0/0"},
      {"0:1/1", false, ""},         {"1:1", false, ""},                       {"1:1/1 ", false, ""},
      {"1:1/1@fidonet", false, ""}, {"1:1/32768", false, ""},                 {"1:1/1.", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const auto address = ParseFtnAddress(c.text);
    EXPECT_EQ(address.has_value(), c.valid) << c.text;
    if (address) {
      EXPECT_EQ(AddressText(*address), c.written);
    }
  }
  const FtnAddress own{777, 1, 1, 0};
  // The slash at the end of the outbound must not be doubled in the result.
  EXPECT_EQ(FlowFileFor("/out/", own, {777, 1, 2, 0}), "/out/00010002.flo");
  // In hex 300 is 012c and 31 is 001f; the point moves the file into the node's .pnt directory.
  EXPECT_EQ(FlowFileFor("/out", own, {777, 300, 31, 5}), "/out/012c001f.pnt/00000005.flo");
  // Zone 2 differs from the own zone 777, so the directory gains ".002"; 5020 is 139c and 1042 is
  // 0412.
  EXPECT_EQ(FlowFileFor("/out", own, {2, 5020, 1042, 0}), "/out.002/139c0412.flo");
  EXPECT_EQ(BusyFileFor("/out/00010002.flo"), "/out/00010002.bsy");
  EXPECT_EQ(PacketFileName({777, 1, 2, 0}, 12), "777-1-2-0-000000000012.qlp");
}

}  // namespace
}  // namespace league
