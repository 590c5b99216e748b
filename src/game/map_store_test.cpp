#include "game/map_store.h"

#include <fstream>
#include <iterator>

#include "game/game_test_fixture.h"

namespace {

class MapStoreTest : public GameTest {
 protected:
  // The code the program ends with while running `body`, or -1 if it returns.
  template <class Body>
  static int ExitCodeOf(Body body) {
    // DoorFatal's exit arrives here as a thrown ExitCalled, so the test program lives on and can
    // look at the code. Any other exception passes through and fails the test.
    try {
      body();
    } catch (const platform::ExitCalled& exit) {
      return exit.code;
    }
    return -1;
  }

  // The plain form of store position `position`.
  static MapImage StoredPlain(int position) {
    // Does LoadMap's copying and unscrambling without the name, the index or `MapBuffer`, so that
    // it can serve as the expected value for LoadMap. Positions count from 1 and the array from 0:
    // position 16 is element 15.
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
  // Within a block the position is the group's first one plus index - 1: group 4, index 5 gives 10
  // + 4 = 14.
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
  // The sizes follow from the blocks: group 1 runs from position 15 to 20, which is 6 images, and
  // group 3 from 17 to 20, which is 4.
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
  // Leading zeros and a plus sign are read as part of the number. The eleven nines stop growing at
  // the parser's bound of 1000000, which is above the last group, so they are refused instead of
  // overflowing.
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
  // A pattern in which neighbouring bytes differ, wrapped to 8 bits: byte 37 is 37 * 7 + 3 = 262,
  // stored as 6.
  for (std::size_t i = 0; i < kMapImageSize; ++i) image.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const MapImage original = image;
  ApplyMapKeystream(image.bytes.data());
  // Without this check a keystream that changes nothing would pass the test.
  EXPECT_NE(image.bytes, original.bytes);
  ApplyMapKeystream(image.bytes.data());
  EXPECT_EQ(image.bytes, original.bytes);
}

TEST(MapKeystream, FollowsTheTwoWordRecurrence) {
  MapImage zero;
  // A zeroed image comes out as the bare keystream, so its bytes can be compared with the
  // recurrence directly.
  ApplyMapKeystream(zero.bytes.data());
  uint16_t first = kMapSeedFirst, second = kMapSeedSecond;
  for (std::size_t i = 0; i < kMapImageSize; ++i) {
    // A new word is the sum of the two before it, kept to 16 bits by the cast, and gives its low
    // byte to the image. With words a and b to start, byte 0 comes from a + b and byte 1 from b +
    // (a + b).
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
  // The text after the full stop plays no part, as "5.Whatever" shows. Index 2 of group 1 and
  // index 1 of group 2 both expect position 16, where the groups overlap.
  const Case cases[] = {{"5.Map", 1, 1}, {"5.Whatever", 3, 3}, {"5.x", 0, 1}, {"5.x", -1, 1},
                        {"1.Map", 2, 16}, {"2.Map", 1, 16},  {"6.Map", 4, 9}, {"4.Map", 5, 14}};
  for (const Case& c : cases) {
    ResetMapState();
    LoadMap(c.name, c.index);
    EXPECT_EQ(MapBuffer.bytes, StoredPlain(c.position).bytes) << c.name << " index " << c.index;
  }
}

TEST_F(MapStoreTest, ANameThatNamesNoGroupEndsTheProgram) {
  for (const char* name : {"4", "7.Map", "0.Map", "", "Map.1"}) {
    // The log is removed before each name, or the message left by the one before would satisfy the
    // search below.
    std::filesystem::remove("Quabbler.Log");
    EXPECT_EQ(ExitCodeOf([&] { LoadMap(name, 1); }), 2) << '"' << name << '"';
    std::ifstream log("Quabbler.Log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ERROR: Can't Find/Open Map!"), std::string::npos) << '"' << name << '"';
  }
}

TEST_F(MapStoreTest, ReloadingAMapBringsBackItsStoredCells) {
  LoadMap("5.Map", 1);
  const MapImage stored = MapBuffer;
  // Damages the grid and a critter record, so a reload that left either of them alone would show
  // in the comparison.
  for (int x = 1; x <= kMapColumns; ++x) MapBuffer.SetCell(x, 20, CellEmpty);
  MapBuffer.Critter(1).SetColumn(0);
  LoadMap("5.Map", 1);
  EXPECT_EQ(MapBuffer.bytes, stored.bytes);
}

}  // namespace
