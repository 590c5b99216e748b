/*
 * Tests the text map format from source to image: what the parser accepts and refuses, the rules
 * between the maps of a store, the rules of a sysop's map, and the image built from a source that
 * passes. Cases start from one valid map, GoodGrid wrapped into text by MapText, and change a
 * small part of it. Rules of a single file run through ParseMapSource; rules between maps need the
 * set from FullStore, which then goes to CheckMapSet. Expected lines and coordinates follow from
 * the layout of GoodGrid and MapText, so a change to either shifts expectations in many tests.
 */
#include "maps/map_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace map_format {
namespace {

// A small valid map: a floor on row 20, a ledge, a ladder, a critter, a
// portal and a goal.
std::vector<std::string> GoodGrid() {
  // Index i holds grid row i + 1, and columns count from 1 as well: the ledge fills columns 31 to
  // 36 of row 10, the ladder columns 43 to 45 of rows 14 to 19.
  std::vector<std::string> rows(20, "");
  rows[9] = "                              ======";
  rows[13] = "                                          [:]";
  rows[14] = "                                          [:]";
  rows[15] = "   a                                      [:]";
  rows[16] = "   ===        @                           [:]          1        G";
  rows[17] = "                                          [:]";
  rows[18] = "                                          [:]";
  rows[19] = std::string(80, '=');
  return rows;
}

std::string MapText(const std::vector<std::string>& grid, const std::string& extra = "",
                    const std::string& head = "image D1\ngroup 1\ntitle A Test\n") {
  std::string text = head + "grid\n";
  for (const std::string& row : grid) text += row + "\n";
  text += "end\n";
  text += "critter a kind 2 step 1 hits 1 patrol colour 1;32;40\n|<o>|\n";
  text += "portal 1 map 1 at 10 5\n";
  return text + extra;
}

std::vector<Diagnostic> Problems(const std::string& text) {
  std::vector<Diagnostic> problems;
  ParseMapSource("maps/test.map", text, problems);
  return problems;
}

TEST(MapSource, GoodMapParsesIntoItsImage) {
  std::vector<Diagnostic> problems;
  const MapSource map = ParseMapSource("maps/test.map", MapText(GoodGrid()), problems);
  // ASSERT leaves the test on failure, which keeps BuildImage from getting a source that broke a
  // rule. The streamed text is evaluated only on failure, so problems[0] is not read from an empty
  // list.
  ASSERT_TRUE(problems.empty()) << problems[0].Text();
  const MapImage image = BuildImage(map);
  EXPECT_EQ(image.MapTitle(), "A Test");
  EXPECT_EQ(image.StartColumn(), 15);
  EXPECT_EQ(image.StartRow(), 17);
  EXPECT_EQ(image.Cell(1, 20), CellWallDouble);
  EXPECT_EQ(image.Cell(43, 14), CellLadderLeft);
  EXPECT_EQ(image.Cell(44, 14), CellLadderMiddle);
  EXPECT_EQ(image.Cell(45, 14), CellLadderRight);
  EXPECT_EQ(image.Cell(56, 17), CellPortal1);
  EXPECT_EQ(image.Cell(65, 17), CellGoal);
  EXPECT_EQ(image.Cell(15, 17), CellEmpty);  // the start marker leaves an empty cell
  const ConstCritterRecord critter = image.Critter(1);
  EXPECT_EQ(critter.Column(), 4);
  EXPECT_EQ(critter.Row(), 16);
  EXPECT_EQ(critter.Kind(), 2);
  EXPECT_EQ(critter.Step(), 1);
  EXPECT_EQ(critter.HitPoints(), 1);
  EXPECT_EQ(critter.Behaviour(), 0);
  EXPECT_EQ(critter.Width(), 3);
  EXPECT_EQ(critter.Height(), 1);
  EXPECT_EQ(critter.Picture(), "\x1B[1;32;40m<o>");
  EXPECT_EQ(critter.Blank(), "\x1B[0m   ");
  EXPECT_FALSE(image.Critter(2).Present());
  EXPECT_EQ(image.Portal(1).TargetColumn(), 10);
  EXPECT_EQ(image.Portal(1).TargetRow(), 5);
  EXPECT_EQ(image.Portal(1).MapIndex(), 1);
}

TEST(MapSource, PictureRowsBecomeOneTextWithLineFeedsAndBackspaces) {
  std::vector<std::string> grid = GoodGrid();
  grid[7] = "                              b";
  std::vector<Diagnostic> problems;
  const MapSource map = ParseMapSource(
      "maps/test.map",
      MapText(grid, "critter b kind 5 step -1 hits 3 pursue colour 1;31;40\n|/^\\|\n|\\xEAo| 1;33;40\n"), problems);
  ASSERT_TRUE(problems.empty()) << problems[0].Text();
  const MapImage image = BuildImage(map);
  // Marker b is on row 8, above marker a on row 16, yet b gets slot 2: slots follow the critter
  // lines, not the grid.
  const ConstCritterRecord b = image.Critter(2);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Behaviour(), 1);
  EXPECT_EQ(b.Step(), -1);
  // A line feed keeps the column, so three backspaces bring the cursor from column 34 back to 31
  // for the second row. The escape for EA in the source becomes one byte, which leaves that row
  // two characters wide; a space fills it up to 3.
  EXPECT_EQ(b.Picture(), "\x1B[1;31;40m/^\\\n\b\b\b\x1B[1;33;40m\xEAo ");
  EXPECT_EQ(b.Blank(), "\x1B[0m   \n\b\b\b   ");
}

struct BadMap {
  const char* what;
  std::string text;
  std::string expected;  // "file:line: message" or the start of it
};

// `row` counts from 1. The whole row is replaced, so a case on row 17 has to write the ledge,
// ladder, portal and goal again, and drops the old start marker by leaving it out.
std::vector<std::string> With(int row, const std::string& text) {
  std::vector<std::string> grid = GoodGrid();
  grid[static_cast<std::size_t>(row - 1)] = text;
  return grid;
}

TEST(MapSource, BrokenRulesAreRefusedWithFileAndLine) {
  // Line numbers: 1-3 head, 4 "grid", 5-24 the grid rows, 25 "end",
  // 26-27 the critter, 28 the portal, 29 on the extra text.
  const std::vector<BadMap> cases = {
      {"unknown cell character", MapText(With(3, "   ~")), "maps/test.map:7: unknown cell character '~' in column 4"},
      {"grid row too long", MapText(With(1, std::string(81, ' '))), "maps/test.map:5: grid row 1 has 81 columns"},
      {"start in column 1",
       MapText(With(17, "@  ===                                     [:]          1        G")),
       "maps/test.map:21: the start (1, 17) must lie within columns 2 to 78 and rows 1 to 18"},
      {"start in column 79",
       MapText(With(17, "   ===                                    [:]          1        G             @")),
       "maps/test.map:21: the start (79, 17) must lie within"},
      {"start on row 19", [] {
         auto g = With(17, "   ===                                    [:]          1        G");
         g[18] = "              @                           [:]";
         return MapText(g);
       }(),
       "maps/test.map:23: the start (15, 19) must lie within"},
      {"start inside a wall",
       MapText(With(17, "   ===        @=                          [:]          1        G")),
       "maps/test.map:21: the figure at the start (15, 17) overlaps the occupied cell (16, 17)"},
      {"no start", MapText(With(17, "   ===                                    [:]          1        G")),
       "maps/test.map:4: the grid has no start marker"},
      {"too few grid rows", [] {
         auto g = GoodGrid();
         g.erase(g.begin());
         return MapText(g);
       }(),
       "maps/test.map:24: the grid has 19 rows, it needs 20"},
      {"critter in the air", MapText(With(16, "                a                         [:]")),
       "maps/test.map:26: critter 'a' at (17, 16) does not stand on ground: the cell (17, 17) under it is empty"},
      {"critter past column 79", MapText(With(16, "                                          [:]                                a")),
       "maps/test.map:26: critter 'a' at (78, 16) reaches past column 79"},
      {"critter in a wall", [] {
         // Row 16 is rewritten without its marker, because a second 'a' would break the rule of
         // exactly one. The critter covers columns 4 to 6, and column 5 holds a wall.
         auto g = With(17, "   a==        @                           [:]          1        G");
         g[15] = "                                          [:]";
         return MapText(g);
       }(),
       "maps/test.map:26: critter 'a' at (4, 17) overlaps the occupied cell (5, 17)"},
      {"critter without marker", MapText(With(16, "                                          [:]")),
       "maps/test.map:26: critter 'a' needs exactly one marker in the grid, found 0"},
      {"marker without critter", MapText(With(10, "  z                           ======")),
       "maps/test.map:4: the grid's marker 'z' has no critter line"},
      {"picture of four rows", MapText(GoodGrid(), "critter b kind 1 step 1 hits 1 patrol\n|b|\n|b|\n|b|\n|b|\n"),
       "maps/test.map:29: a critter's picture has 1 to 3 rows, this one has 4"},
      {"picture wider than its size", MapText(GoodGrid(), "critter b kind 1 step 1 hits 1 patrol size 2 1\n|<o>|\n"),
       "maps/test.map:29: the picture (3 x 1) does not fit the critter's size 2 x 1"},
      {"picture with a line feed byte", [] {
         // Marker b stands on the ledge, so the ground rule is kept. The three bytes give a width
         // of 3: 'a' prints at (32, 9), the line feed leads to (33, 10), and 'b' prints there,
         // below the only row.
         auto g = GoodGrid();
         g[8] = "                               b";
         return MapText(g, "critter b kind 1 step 1 hits 1 patrol\n|a\\x0Ab|\n");
       }(),
       "maps/test.map:29: critter 'b' at (32, 9): the picture writes (33, 10), outside its 3 x 1 area"},
      {"picture with a carriage return", [] {
         auto g = GoodGrid();
         g[8] = "                               b";
         return MapText(g, "critter b kind 1 step 1 hits 1 patrol\n|a\\x0Db|\n");
       }(),
       "maps/test.map:29: critter 'b' at (32, 9): the picture holds the control byte 0D"},
      {"critter kind 21", MapText(GoodGrid(), "critter b kind 21 step 1 hits 1 patrol\n|b|\n"),
       "maps/test.map:29: critter kind must be 1 to 10"},
      {"critter kind 11, counted but never named", MapText(GoodGrid(), "critter b kind 11 step 1 hits 1 patrol\n|b|\n"),
       "maps/test.map:29: critter kind must be 1 to 10"},
      {"critter without behaviour", MapText(GoodGrid(), "critter b kind 1 step 1 hits 1\n|b|\n"),
       "maps/test.map:29: a critter must \"patrol\" or \"pursue\""},
      {"step wider than the critter", [] {
         // The limit on a step is the critter's width: 2 is too much for this picture of one
         // column, but fine for one of three.
         auto g = GoodGrid();
         g[8] = "                               b";
         return MapText(g, "critter b kind 1 step 2 hits 1 patrol\n|b|\n");
       }(),
       "maps/test.map:29: critter 'b' at (32, 9) steps 2 columns, more than its width"},
      {"portal cell without portal line", MapText(With(18, "                                          [:] 2")),
       "maps/test.map:22: portal cell '2' has no \"portal 2\" line"},
      {"portal line without cell", MapText(GoodGrid(), "portal 3 map 1 at 10 5\n"),
       "maps/test.map:29: portal 3 has no cell '3' in the grid"},
      {"title too long", MapText(GoodGrid(), "", "image D1\ngroup 1\ntitle " + std::string(55, 'x') + "\n"),
       "maps/test.map:3: the title has 55 characters, at most 54 fit the frame line"},
      {"image outside the store", MapText(GoodGrid(), "", "image B5\ngroup 6\ntitle T\n"),
       "maps/test.map:1: \"B5\" is no image of the store"},
      {"group 7", MapText(GoodGrid(), "", "image D1\ngroup 7\ntitle T\n"),
       "maps/test.map:2: the group must be a number from 1 to 6"},
      {"unknown line", MapText(GoodGrid(), "colour red\n"), "maps/test.map:29: unknown line \"colour\""},
  };
  // Only the first problem counts, compared as far as `expected` goes, so a case may give just the
  // start of a message. Further problems caused by the same change are ignored.
  for (const BadMap& c : cases) {
    const std::vector<Diagnostic> problems = Problems(c.text);
    ASSERT_FALSE(problems.empty()) << c.what << ": accepted";
    EXPECT_EQ(problems[0].Text().substr(0, c.expected.size()), c.expected) << c.what;
  }
}

TEST(CritterTexts, PictureAndBlankMustStayInsideTheArea) {
  CritterSource c;
  c.column = 10;
  c.row = 5;
  c.width = 3;
  c.height = 2;
  // The area is columns 10 to 12 of rows 5 and 6. After the first row the cursor is at column 13;
  // the line feed keeps that column and three backspaces return it to 10, so the second row fits
  // exactly.
  c.picture = "<o>\n\b\b\b/ \\";
  c.blank = "\x1B[0m   \n\b\b\b   ";
  EXPECT_EQ(CheckCritterTexts(c), std::nullopt);

  c.picture = "<o>\n\b\b/ \\";  // one backspace short: the second row starts a column right
  // Two backspaces only reach column 11, so the three characters land on columns 11, 12 and 13,
  // the last one past the area.
  EXPECT_EQ(CheckCritterTexts(c), "the picture writes (13, 6), outside its 3 x 2 area");
  c.picture = "<o>\n\b\b\b/ \\\n\b\b\b^";  // a third row
  EXPECT_EQ(CheckCritterTexts(c), "the picture writes (10, 7), outside its 3 x 2 area");
  c.picture = "<o>\n\b\b\b/ \\";
  c.blank = "\x1B[0m   ";  // erases only the top row
  EXPECT_EQ(CheckCritterTexts(c), "the blank leaves (10, 6) of the picture behind");
  c.blank = std::string(256, ' ');
  // The 256 spaces would also leave the area, so the length must be checked before the cells.
  EXPECT_EQ(CheckCritterTexts(c), "the blank text is longer than 255 characters");
}

TEST(CritterTexts, EscapeSequencesPrintNothing) {
  EXPECT_EQ(CellsWrittenBy("\x1B[1;32;40mab\n\b\bc", 5, 7),
            (std::vector<std::pair<int, int>>{{5, 7}, {6, 7}, {5, 8}}));
}

// The rules between maps, on a set of one map per store image.
std::vector<MapSource> FullStore(std::vector<Diagnostic>& problems) {
  std::vector<MapSource> maps;
  // Indexed by the image's number in block D, which starts at 1, so entry 0 is filler. D1, D2 and
  // D3 each open their group; D4 to D6 are given group 3 as well.
  const int dGroups[] = {0, 1, 2, 3, 3, 3, 3};
  // Runs in step with kMapBlocks, so these groups fit only while the blocks are ordered A, B, C,
  // D. The last entry is unused, since dGroups decides for D.
  const int blockGroups[] = {5, 6, 4, 0};
  for (std::size_t b = 0; b < kMapBlocks.size(); ++b) {
    for (int n = 1; n <= kMapBlocks[b].images; ++n) {
      const char name = kMapBlocks[b].name;
      const int group = name == 'D' ? dGroups[n] : blockGroups[b];
      const std::string head = std::string("image ") + name + std::to_string(n) + "\ngroup " +
                               std::to_string(group) + "\ntitle T\n";
      maps.push_back(ParseMapSource(std::string("maps/") + name + std::to_string(n) + ".map",
                                    MapText(GoodGrid(), "", head), problems));
    }
  }
  return maps;
}

TEST(MapSet, AFullStorePasses) {
  std::vector<Diagnostic> problems;
  std::vector<MapSource> maps = FullStore(problems);
  CheckMapSet(maps, problems);
  EXPECT_TRUE(problems.empty()) << problems[0].Text();
  EXPECT_NE(GenerateStoreSource(maps).find("const uint8_t StoredMapImages[kStoredImageCount][kMapImageSize]"),
            std::string::npos);
}

TEST(MapSet, PortalsAndGroupsAreChecked) {
  struct Case {
    const char* what;
    std::string image;  // the store image to replace
    std::string text;
    std::string expected;
  };
  // The lengths passed to replace match the old text: "map 1" is 5 characters, "at 10 5" is 7. Map
  // numbers count within the group, so group 5 ends at map 5, but group 3 starts at D3 and ends at
  // map 4. At (31, 8) the figure reaches down to the ledge on row 10, so free cells at the target
  // itself are not enough.
  const std::vector<Case> cases = {
      {"portal past the block", "A1",
       MapText(GoodGrid(), "", "image A1\ngroup 5\ntitle T\n").replace(
           MapText(GoodGrid(), "", "image A1\ngroup 5\ntitle T\n").find("map 1"), 5, "map 6"),
       "maps/A1.map:28: portal 1 leads to map 6, outside the images of its block"},
      {"portal of an overlapped map past the block", "D3",
       MapText(GoodGrid(), "", "image D3\ngroup 3\ntitle T\n").replace(
           MapText(GoodGrid(), "", "image D3\ngroup 3\ntitle T\n").find("map 1"), 5, "map 5"),
       "maps/D3.map:28: portal 1 leads to map 5, outside the images of its block"},
      {"portal target inside a wall", "C1",
       MapText(GoodGrid(), "", "image C1\ngroup 4\ntitle T\n").replace(
           MapText(GoodGrid(), "", "image C1\ngroup 4\ntitle T\n").find("at 10 5"), 7, "at 31 8"),
       "maps/C1.map:28: portal 1 to map 1 (C1) at (31, 8): the figure there would overlap occupied cells"},
      {"portal target off the figure's bounds", "C1",
       MapText(GoodGrid(), "", "image C1\ngroup 4\ntitle T\n").replace(
           MapText(GoodGrid(), "", "image C1\ngroup 4\ntitle T\n").find("at 10 5"), 7, "at 10 19"),
       "maps/C1.map:28: portal 1 to map 1 (C1) at (10, 19): the target must lie within"},
      {"image not in its group", "B2", MapText(GoodGrid(), "", "image B2\ngroup 5\ntitle T\n"),
       "maps/B2.map:2: image B2 is not one of group 5's images"},
      {"image given twice", "B2", MapText(GoodGrid(), "", "image B1\ngroup 6\ntitle T\n"),
       "maps/B2.map:1: image B1 is also given by maps/B1.map"},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> problems;
    std::vector<MapSource> maps = FullStore(problems);
    for (MapSource& m : maps) {
      // Replacing the source in place keeps the order of the set. In the duplicate case the file
      // is still maps/B2.map while its image is B1, so the report falls on the later of the two.
      if (m.ImageName() == c.image) m = ParseMapSource("maps/" + c.image + ".map", c.text, problems);
    }
    // The changed source has to parse without a problem, or problems[0] would come from the parser
    // and not from the rule between maps.
    ASSERT_TRUE(problems.empty()) << c.what << ": " << problems[0].Text();
    CheckMapSet(maps, problems);
    ASSERT_FALSE(problems.empty()) << c.what << ": accepted";
    EXPECT_EQ(problems[0].Text().substr(0, c.expected.size()), c.expected) << c.what;
  }
}

TEST(MapSet, AKindIsOneCreatureOnEveryMap) {
  // The good grid's critter 'a' is kind 2; each case gives C1 a kind 2 that differs.
  struct Case {
    const char* what;
    std::string critter;
    std::string expected;
  };
  const std::string head = "image C1\ngroup 4\ntitle T\n";
  // The colour is part of the picture text, so a new colour is reported as a new picture. A step
  // of 2 stays within the width of 3, so the parser accepts it and CheckMapSet has to find the
  // difference.
  const std::vector<Case> cases = {
      {"another picture", "critter a kind 2 step 1 hits 1 patrol colour 1;32;40\n|>o<|\n", "picture"},
      {"another colour", "critter a kind 2 step 1 hits 1 patrol colour 1;31;40\n|<o>|\n", "picture"},
      {"pursues", "critter a kind 2 step 1 hits 1 pursue colour 1;32;40\n|<o>|\n", "patrol or pursue"},
      {"faster", "critter a kind 2 step 2 hits 1 patrol colour 1;32;40\n|<o>|\n", "step"},
      {"tougher", "critter a kind 2 step 1 hits 2 patrol colour 1;32;40\n|<o>|\n", "hits"},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> problems;
    std::vector<MapSource> maps = FullStore(problems);
    std::string text = MapText(GoodGrid(), "", head);
    // The cut runs up to the portal line and so takes the picture row along. Each case's text ends
    // with a line break, which keeps the portal line whole.
    const std::size_t from = text.find("critter a");
    const std::size_t to = text.find("portal", from);
    text.replace(from, to - from, c.critter);
    for (MapSource& m : maps)
      if (m.ImageName() == "C1") m = ParseMapSource("maps/C1.map", text, problems);
    ASSERT_TRUE(problems.empty()) << c.what << ": " << problems[0].Text();
    CheckMapSet(maps, problems);
    ASSERT_FALSE(problems.empty()) << c.what << ": accepted";
    EXPECT_NE(problems[0].Text().find("maps/C1.map:"), std::string::npos) << problems[0].Text();
    EXPECT_NE(problems[0].Text().find("differs in its " + c.expected), std::string::npos) << problems[0].Text();
  }
  // Only the first direction may differ.
  std::vector<Diagnostic> problems;
  std::vector<MapSource> maps = FullStore(problems);
  std::string text = MapText(GoodGrid(), "", head);
  text.replace(text.find("step 1"), 6, "step -1");
  for (MapSource& m : maps)
    if (m.ImageName() == "C1") m = ParseMapSource("maps/C1.map", text, problems);
  CheckMapSet(maps, problems);
  EXPECT_TRUE(problems.empty()) << problems[0].Text();
}

// A sysop's map: the format of the store's, without a place in it.
std::vector<Diagnostic> SysopProblems(const std::string& text) {
  std::vector<Diagnostic> problems;
  const MapSource map = ParseMapSource("cellar.map", text, problems, MapOrigin::DoorDirectory);
  // The sysop rules expect a source that passed the file's own checks, so a case sees problems of
  // one kind or the other, not both.
  if (problems.empty()) CheckSysopMap(map, problems);
  return problems;
}

TEST(MapSource, ASysopsMapNeedsNoPlaceInTheStoreAndMayHaveNone) {
  EXPECT_TRUE(SysopProblems(MapText(GoodGrid(), "", "title A Cellar\n")).empty());
  const auto placed = SysopProblems(MapText(GoodGrid(), "", "image D1\ntitle A Cellar\n"));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Text(), "cellar.map:1: a sysop's map is a level of its own, with no place in the store: "
                              "leave out the \"image\" line");
  EXPECT_EQ(Problems(MapText(GoodGrid(), "", "title A Cellar\n")).size(), 2u) << "the store's maps need both";
}

TEST(MapSource, ASysopsPortalsLeadToAFreePlaceOnTheMapItself) {
  std::string text = MapText(GoodGrid(), "", "title A Cellar\n");
  // The old portal text is 22 characters long, and each call edits a fresh copy, so one case
  // cannot affect the next.
  const auto to = [&](const std::string& portal) {
    std::string changed = text;
    changed.replace(changed.find("portal 1 map 1 at 10 5"), 22, portal);
    return SysopProblems(changed);
  };
  const auto elsewhere = to("portal 1 map 2 at 10 5");
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_NE(elsewhere[0].message.find("lead to map 1, the map itself"), std::string::npos) << elsewhere[0].Text();
  // Row 18 is within the bounds and free at column 10, but from there the figure reaches the floor
  // on row 20.
  const auto walled = to("portal 1 map 1 at 10 18");
  ASSERT_EQ(walled.size(), 1u);
  EXPECT_NE(walled[0].message.find("overlap occupied cells"), std::string::npos) << walled[0].Text();
  // The one-line head gives this count: title 1, grid 2, rows 3 to 22, end 23, critter 24 and 25,
  // portal 26.
  EXPECT_EQ(walled[0].line, 26);
}

}  // namespace
}  // namespace map_format
