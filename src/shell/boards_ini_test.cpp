/*
 * Runs the parser and the matching functions on text held in the tests, so no Boards.Ini has to
 * exist. The range and width tests go through tables of cases, and each failure prints the range
 * it came from.
 */
#include "shell/boards_ini.h"

#include <gtest/gtest.h>

namespace {

// The sample mixes CRLF line ends, blanks around "=", commas and a repeated Allow= line. Had
// "[Other]" not closed the section before it, its Name= would replace "Dove's Nest".
TEST(BoardsIni, ReadsEachBoardsSectionAndSkipsWhatIsNotOne) {
  const std::vector<BoardEntry> boards = ParseBoardsIni(
      "; comment\r\n[Board DOVE]\r\nName=Dove's Nest\r\nSecret = dove-nest-secret-0123 \r\n"
      "Allow=127.0.0.1, 10.0.0.0/8\r\nAllow=::1 nonsense 300.1.1.1\r\nMinutes=20\r\n"
      "[Other]\r\nName=not a board\r\n[Board OWL]\r\n# no secret\r\nMinutes=x\r\n[Board]\r\n");
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].tag, "DOVE");
  EXPECT_EQ(boards[0].name, "Dove's Nest");
  EXPECT_EQ(boards[0].secret, "dove-nest-secret-0123");
  EXPECT_EQ(boards[0].allow.size(), 3u);
  EXPECT_EQ(boards[0].badAllow, (std::vector<std::string>{"nonsense", "300.1.1.1"}));
  EXPECT_EQ(boards[0].minutes, 20);
  EXPECT_EQ(boards[1].tag, "OWL");
  EXPECT_TRUE(boards[1].secret.empty());
  EXPECT_FALSE(boards[1].minutes);
  // Compares pointers, so the result must be the vector's own entry and not an equal copy.
  EXPECT_EQ(FindBoard(boards, "dove"), &boards[0]);
  EXPECT_EQ(FindBoard(boards, "CROW"), nullptr);
}

TEST(BoardsIni, AnAddressIsInARangeOfItsOwnFamilyOnly) {
  struct Case {
    const char* range;
    const char* address;
    bool in;
  };
  // The cases stand on both sides of a prefix's edge: 2001:db8:1::7 differs from its range only
  // after bit 32, 2001:db9::1 within it. The last two addresses do not parse.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", true},      {"127.0.0.1", "127.0.0.2", false},
      {"10.0.0.0/8", "10.200.3.4", true},    {"10.0.0.0/8", "11.0.0.1", false},
      {"192.0.2.128/25", "192.0.2.200", true}, {"192.0.2.128/25", "192.0.2.127", false},
      {"0.0.0.0/0", "203.0.113.9", true},    {"0.0.0.0/0", "::1", false},
      {"2001:db8::/32", "2001:db8:1::7", true}, {"2001:db8::/32", "2001:db9::1", false},
      {"::1", "::1", true},                  {"::1", "127.0.0.1", false},
      {"10.0.0.0/8", "", false},             {"10.0.0.0/8", "10.0.0.1x", false},
  };
  for (const Case& c : cases) {
    const std::optional<AddressRange> range = ParseAddressRange(c.range);
    // Must be an ASSERT, as the next line dereferences the range.
    ASSERT_TRUE(range) << c.range;
    EXPECT_EQ(AddressInRange(c.address, *range), c.in) << c.range << " " << c.address;
  }
  // One past each family's width, then a slash without digits, a sign, a host name and no text.
  for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/-1", "host.example", ""})
    EXPECT_FALSE(ParseAddressRange(bad)) << bad;
}

TEST(BoardsIni, EachProofIsReadAndRangesAreToldByTheirWidth) {
  // Board A has no Proof= and keeps the default, Secret. Board E's unknown word must give Unknown,
  // not that default, so that CheckProof refuses its calls.
  const std::vector<BoardEntry> boards =
      ParseBoardsIni("[Board A]\n[Board B]\nProof=Address\n[Board C]\nproof=ssh\nAccount=board-c\n"
                     "[Board D]\nProof=secret\n[Board E]\nProof=magic\n");
  ASSERT_EQ(boards.size(), 5u);
  EXPECT_EQ(boards[0].proof, BoardProof::Secret);
  EXPECT_EQ(boards[1].proof, BoardProof::Address);
  EXPECT_EQ(boards[2].proof, BoardProof::Ssh);
  EXPECT_EQ(boards[2].account, "board-c");
  EXPECT_EQ(boards[3].proof, BoardProof::Secret);
  EXPECT_EQ(boards[4].proof, BoardProof::Unknown);
  struct Case {
    const char* range;
    bool narrow;
    const char* mapped;
  };
  // Widths stand on both sides of the limit: /29 and /125 leave 3 free bits, /28 and /124 leave 4.
  // ::ffff:0:0/95 is one bit short of the mapped prefix and so has no IPv4 form.
  const Case cases[] = {
      {"192.0.2.7", true, ""},           {"192.0.2.0/29", true, ""},
      {"192.0.2.0/28", false, ""},       {"2001:db8::1", true, ""},
      {"2001:db8::/125", true, ""},      {"2001:db8::/124", false, ""},
      {"::ffff:127.0.0.1", true, "127.0.0.1"}, {"::ffff:10.0.0.0/104", false, "10.0.0.0/8"},
      {"::ffff:0:0/95", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<AddressRange> range = ParseAddressRange(c.range);
    ASSERT_TRUE(range) << c.range;
    EXPECT_EQ(RangeIsNarrow(*range), c.narrow) << c.range;
    EXPECT_EQ(MappedIpv4Form(*range), c.mapped) << c.range;
  }
}

// The second given text lacks only the last character. The last pair is equal but has 12
// characters, under the 16 needed.
TEST(BoardsIni, ASecretMatchesItselfOnlyAndNeverWhenShort) {
  EXPECT_TRUE(SecretMatches("dove-nest-secret-0123", "dove-nest-secret-0123"));
  EXPECT_FALSE(SecretMatches("dove-nest-secret-0123", "dove-nest-secret-012"));
  EXPECT_FALSE(SecretMatches("dove-nest-secret-0123", ""));
  EXPECT_FALSE(SecretMatches("short-secret", "short-secret"));
}

}  // namespace
