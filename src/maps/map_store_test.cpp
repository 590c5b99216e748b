/*
 * Tests the way from a level's map name and index to a plain image, one stage at a time: the group
 * named, the store position chosen, the keystream, and LoadMap, which joins them. Further tests
 * read the real stored images, checking their titles, starts and selected cells and the limits
 * they must keep. The fixture's `run` supplies the image that is loaded into and the sysop table,
 * so a change to the stored maps can fail tests here without any change to the loading code.
 */
#include "maps/map_store.h"

#include <fstream>
#include <set>
#include <iterator>

#include "testing/game_test_fixture.h"

namespace {

using platform::ExitCodeOf;

class MapStoreTest : public GameTest {
 protected:

  // The plain form of store position `position`.
  static MapImage StoredPlain(int position) {
    // Unscrambles the stored bytes directly instead of calling LoadMap, so the expected image does
    // not depend on the function being tested.
    MapImage image;
    std::copy_n(StoredMapImages[position - 1], kMapImageSize, image.bytes.begin());
    ApplyMapKeystream(image.bytes.data());
    return image;
  }
};

TEST(MapGroups, GroupsAndIndexesSelectTheirStorePositions) {
  struct Case {
    int group, index, position;
  };
  // Blocks A, B, C and D take positions 1 to 5, 6 to 9, 10 to 14 and 15 to 20. Group 3 starts at
  // 17, so its index 4 gives 17 + 3 = 20, and index 5 is held at 20.
  const Case cases[] = {
      {1, 1, 15}, {1, 2, 16}, {1, 6, 20},  // group 1 is all of block D
      {2, 1, 16}, {2, 5, 20},              // groups 1 to 3 overlap:
      {3, 1, 17}, {3, 4, 20},              // index 2 of group 1 is index 1 of group 2
      {4, 1, 10}, {4, 5, 14},              // block C
      {5, 1, 1},  {5, 3, 3},  {5, 5, 5},   // block A
      {6, 1, 6},  {6, 4, 9},               // block B
      {5, 0, 1},  {5, -3, 1}, {6, -32768, 6},  // an index of 1 or less is the first image
      // Past the end of a block the index stays on the group's last image
      // rather than reading another block (or past the store).
      {5, 6, 5},  {6, 32767, 9}, {3, 5, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapGroupPosition(c.group, c.index), c.position) << "group " << c.group << " index " << c.index;
  }
  EXPECT_EQ(MapGroupSize(1), 6);
  EXPECT_EQ(MapGroupSize(2), 5);
  EXPECT_EQ(MapGroupSize(3), 4);
  EXPECT_EQ(MapGroupSize(4), 5);
  EXPECT_EQ(MapGroupSize(5), 5);
  EXPECT_EQ(MapGroupSize(6), 4);
}

TEST(MapGroups, TheNumberBeforeTheFirstFullStopNamesTheGroup) {
  struct Case {
    const char* name;
    std::optional<int> group;
  };
  // A leading zero or plus sign does not change the number. The long run of nines is capped while
  // it is read, so it ends as a number outside 1 to 6 instead of overflowing.
  const Case cases[] = {
      {"1.Map", 1},    {"6.Map", 6},      {"5.", 5},       {"5.anything.else", 5},
      {"05.Map", 5},   {"+3.Map", 3},
      {"4", std::nullopt},       // no full stop: nothing before it is kept
      {"7.Map", std::nullopt},   {"0.Map", std::nullopt},  {"-1.Map", std::nullopt},
      {".Map", std::nullopt},    {"", std::nullopt},       {"A.Map", std::nullopt},
      {"1x.Map", std::nullopt},  {"99999999999.Map", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MapGroupOfName(c.name), c.group) << '"' << c.name << '"';
}

TEST(MapKeystream, AppliedTwiceGivesTheImageBack) {
  MapImage image;
  // Multiplying by 7 before the cut to a byte goes through all 256 byte values before repeating,
  // so the round trip is tried on each value.
  for (std::size_t i = 0; i < kMapImageSize; ++i) image.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const MapImage original = image;
  ApplyMapKeystream(image.bytes.data());
  // Without this check, a keystream that changed nothing would pass the round trip too.
  EXPECT_NE(image.bytes, original.bytes);
  ApplyMapKeystream(image.bytes.data());
  EXPECT_EQ(image.bytes, original.bytes);
}

TEST(MapKeystream, FollowsTheTwoWordRecurrence) {
  MapImage zero;
  ApplyMapKeystream(zero.bytes.data());
  uint16_t first = kMapSeedFirst, second = kMapSeedSecond;
  for (std::size_t i = 0; i < kMapImageSize; ++i) {
    // The sum is computed as an int, so the cast is what makes it wrap at 65536: 60000 + 10000
    // becomes 4464. Only the low byte of each new word is compared, but both bytes carry on into
    // later sums.
    const uint16_t next = static_cast<uint16_t>(first + second);
    first = second;
    second = next;
    ASSERT_EQ(zero.bytes[i], second & 0xFF) << "byte " << i;
  }
  // The seeds are the store's: changing them would unscramble nothing.
  EXPECT_EQ(zero.bytes[0], (kMapSeedFirst + kMapSeedSecond) & 0xFF);
}

TEST_F(MapStoreTest, LoadMapCopiesAndUnscramblesTheSelectedImage) {
  struct Case {
    const char* name;
    int16_t index;
    int position;
  };
  const Case cases[] = {{"5.Map", 1, 1}, {"5.Whatever", 3, 3}, {"5.x", 0, 1}, {"5.x", -1, 1},
                        {"1.Map", 2, 16}, {"2.Map", 1, 16},  {"6.Map", 4, 9}, {"4.Map", 5, 14}};
  for (const Case& c : cases) {
    // Several neighbouring cases load the same position, such as index 0 and index -1 of group 5.
    // Without the reset, a call that loaded nothing would still match.
    run.Map = MapImage{};
    LoadMap(c.name, c.index, run.Map, run.SysopMaps());
    EXPECT_EQ(run.Map.bytes, StoredPlain(c.position).bytes) << c.name << " index " << c.index;
  }
}

TEST_F(MapStoreTest, ANameThatNamesNoGroupEndsTheProgram) {
  for (const char* name : {"4", "7.Map", "0.Map", "", "Map.1"}) {
    // Removing the log first means the message found below was written by this name's call and not
    // left by an earlier one.
    std::filesystem::remove("Quabbler.Log");
    EXPECT_EQ(ExitCodeOf([&] { LoadMap(name, 1, run.Map, run.SysopMaps()); }), 2) << '"' << name << '"';
    std::ifstream log("Quabbler.Log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ERROR: Can't Find/Open Map!"), std::string::npos) << '"' << name << '"';
  }
}

// The stored maps as the game sees them: every group and index, with its
// title, its start and one cell that matters there (a portal or the goal).
TEST_F(MapStoreTest, EveryGroupAndIndexLoadsItsMap) {
  struct Case {
    const char* name;
    int16_t index;
    const char* title;
    int startColumn, startRow;
    int column, row;
    uint8_t code;
  };
  // Some rows must agree because they reach the same stored image: index 2 of group 1 and index 1
  // of group 2 are position 16, and index 6 of group 1 and index 4 of group 3 are position 20.
  const Case cases[] = {
      {"1.Park", 1, "A Walk In The Park", 20, 15, 66, 11, CellGoal},
      {"1.Park", 2, "A Little Trickier", 5, 4, 68, 11, CellGoal},  // groups 1 to 3 overlap
      {"1.Park", 6, "Pyramid of Despair: The Way Out", 3, 17, 54, 4, CellGoal},
      {"2.Trick", 1, "A Little Trickier", 5, 4, 68, 11, CellGoal},
      {"3.Pyramid", 1, "Pyramid of Despair", 4, 17, 41, 10, CellPortal1},
      {"3.Pyramid", 2, "Pyramid of Despair: The Inner Halls", 3, 3, 76, 16, CellPortal2},
      {"3.Pyramid", 3, "Pyramid of Despair: The Burial Chamber", 4, 16, 76, 7, CellPortal3},
      {"3.Pyramid", 4, "Pyramid of Despair: The Way Out", 3, 17, 54, 4, CellGoal},
      {"4.Citadel", 1, "The Citadel", 4, 17, 74, 15, CellPortal1},
      {"4.Citadel", 2, "The Citadel: Ramparts", 4, 17, 77, 16, CellPortal2},
      {"4.Citadel", 3, "The Citadel: Guard Room", 4, 17, 77, 19, CellPortal3},
      {"4.Citadel", 4, "The Citadel: The Keep", 4, 17, 77, 7, CellPortal4},
      {"4.Citadel", 5, "The Citadel: Throne Room", 4, 17, 71, 16, CellGoal},
      {"5.Flimsy", 1, "Flimsy Walls", 4, 17, 77, 19, CellPortal1},
      {"5.Flimsy", 2, "Flimsy Walls: Trapdoors", 4, 3, 76, 19, CellPortal2},
      {"5.Flimsy", 3, "Flimsy Walls: Boxes", 4, 17, 77, 7, CellPortal3},
      {"5.Flimsy", 4, "Flimsy Walls: Paper Castle", 4, 17, 77, 19, CellPortal4},
      {"5.Flimsy", 5, "Flimsy Walls: Last Partition", 4, 17, 74, 15, CellGoal},
      {"6.Ammo", 1, "Limited Ammo", 4, 17, 77, 13, CellPortal1},
      {"6.Ammo", 2, "Limited Ammo: The Upper Floor", 4, 7, 77, 13, CellPortal2},
      {"6.Ammo", 3, "Limited Ammo: Two Bars", 4, 17, 76, 11, CellPortal3},
      {"6.Ammo", 4, "Limited Ammo: The Vault", 4, 17, 74, 19, CellGoal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " index " + std::to_string(c.index));
    LoadMap(c.name, c.index, run.Map, run.SysopMaps());
    EXPECT_EQ(run.Map.MapTitle(), c.title);
    EXPECT_EQ(run.Map.StartColumn(), c.startColumn);
    EXPECT_EQ(run.Map.StartRow(), c.startRow);
    EXPECT_EQ(run.Map.Cell(c.column, c.row), c.code);
  }
}

// The stored images keep the rules the game relies on without checking.
TEST_F(MapStoreTest, StoredImagesKeepTheirFormat) {
  std::set<std::string> titles;
  for (int position = 1; position <= kStoredImageCount; ++position) {
    SCOPED_TRACE("store position " + std::to_string(position));
    const MapImage image = StoredPlain(position);
    // insert reports false in `second` when the title is already in the set, so a repeat fails at
    // the later position.
    EXPECT_TRUE(titles.insert(image.MapTitle()).second) << "title used twice: " << image.MapTitle();
    EXPECT_GE(image.StartColumn(), 2);
    EXPECT_LE(image.StartColumn(), 78);
    EXPECT_GE(image.StartRow(), 1);
    EXPECT_LE(image.StartRow(), 18);
    for (std::size_t at = kMapReservedOffset; at < kGridOffset; ++at) ASSERT_EQ(image.bytes[at], 0);
    for (int slot = 1; slot <= kCritterSlots; ++slot) {
      const ConstCritterRecord critter = image.Critter(slot);
      // A slot without a critter is skipped, since the limits below hold only for critters that
      // are present.
      if (!critter.Present()) continue;
      EXPECT_GE(critter.Kind(), 1);
      EXPECT_LE(critter.Kind(), 20);
      EXPECT_GE(critter.HitPoints(), 1);
      // The critter's column is its left edge, so a width of 3 at column 77 just fits: 77 + 3 - 1
      // = 79.
      EXPECT_LE(critter.Column() + critter.Width() - 1, 79);
      EXPECT_EQ(critter.LastMove(), 0);
    }
  }
}

TEST_F(MapStoreTest, ReloadingAMapBringsBackItsStoredCells) {
  LoadMap("5.Map", 1, run.Map, run.SysopMaps());
  const MapImage stored = run.Map;
  // Spoils both the grid and a critter record, so the comparison of all bytes shows that a reload
  // restores the whole image and not just its cells.
  for (int x = 1; x <= kMapColumns; ++x) run.Map.SetCell(x, 20, CellEmpty);
  run.Map.Critter(1).SetColumn(0);
  LoadMap("5.Map", 1, run.Map, run.SysopMaps());
  EXPECT_EQ(run.Map.bytes, stored.bytes);
}

}  // namespace
