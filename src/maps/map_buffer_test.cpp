/*
 * Pins down the byte layout of a map image and the edge rules of its accessors. The tests write
 * through the setters, then check either the raw bytes or the matching getters, so an offset that
 * is wrong in both directions still fails. Critters, portals, columns and rows are all counted
 * from 1.
 */
#include "maps/map_buffer.h"

#include <gtest/gtest.h>

namespace {

// Every field lands at its offset, little-endian, and reads back.
TEST(MapImage, FieldsAreReadAndWrittenAtTheirOffsets) {
  MapImage image;
  image.SetMapTitle("Hall");
  image.SetStartColumn(12);
  image.SetStartRow(7);
  // The record is a view into the image: its setters change image.bytes directly, with no step to
  // store it back.
  CritterRecord second = image.Critter(2);
  second.SetColumn(0x1234);
  second.SetStep(-2);
  second.SetLastMove(0x01020304);
  second.SetPicture("<o>");
  second.SetBlank("   ");
  image.Critter(10).SetHeight(3);
  image.Portal(3).SetMapIndex(4);
  image.Portal(5).SetTargetRow(-1);
  image.SetCell(1, 1, CellLadderMiddle);
  image.SetCell(80, 20, CellGoal);

  const auto& b = image.bytes;
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 5), "Hall");
  EXPECT_EQ(b[256], 12);
  EXPECT_EQ(b[257], 7);
  // Critter records are 629 bytes each from offset 258, so number 2 starts at 887.
  const std::size_t critter2 = 258 + 629;
  EXPECT_EQ(b[critter2 + 0], 0x34);
  EXPECT_EQ(b[critter2 + 1], 0x12);
  EXPECT_EQ(b[critter2 + 6], 0xFE);
  EXPECT_EQ(b[critter2 + 7], 0xFF);
  EXPECT_EQ(b[critter2 + 16], 0x04);
  EXPECT_EQ(b[critter2 + 19], 0x01);
  EXPECT_EQ(b[critter2 + 53], 3);
  EXPECT_EQ(b[critter2 + 54], '<');
  // Picture's length byte at 53 plus 255 characters of room puts Blank's length byte at 309.
  EXPECT_EQ(b[critter2 + 309], 3);
  EXPECT_EQ(b[258 + 9 * 629 + 14], 3);   // critter 10's Height
  EXPECT_EQ(b[6548 + 2 * 6 + 4], 4);      // portal 3's MapIndex
  EXPECT_EQ(b[6548 + 4 * 6 + 2], 0xFF);   // portal 5's TargetRow, -1
  EXPECT_EQ(b[6548 + 4 * 6 + 3], 0xFF);
  EXPECT_EQ(b[6644], CellLadderMiddle);
  // The last of 80 x 20 cells: 6644 + 1600 - 1 = 8243.
  EXPECT_EQ(b[8243], CellGoal);

  const MapImage& read = image;
  EXPECT_EQ(read.MapTitle(), "Hall");
  EXPECT_EQ(read.Critter(2).Column(), 0x1234);
  EXPECT_EQ(read.Critter(2).Step(), -2);
  EXPECT_EQ(read.Critter(2).LastMove(), 0x01020304);
  EXPECT_EQ(read.Critter(2).Picture(), "<o>");
  EXPECT_EQ(read.Portal(5).TargetRow(), -1);
  EXPECT_EQ(read.Cell(80, 20), CellGoal);
  // The reserved bytes are never touched.
  for (std::size_t at = kMapReservedOffset; at < kGridOffset; ++at) EXPECT_EQ(b[at], 0);
}

TEST(MapImage, ALongTitleIsCutTo255AndTheRestOfItsFieldZeroed) {
  MapImage image;
  // A nonzero fill shows that the zeros checked below were written by SetMapTitle.
  image.bytes.fill(0xAA);
  image.SetMapTitle(std::string(300, 'x'));
  EXPECT_EQ(image.bytes[0], 255);
  EXPECT_EQ(image.MapTitle(), std::string(255, 'x'));
  image.SetMapTitle("ab");
  EXPECT_EQ(image.bytes[3], 0);
  EXPECT_EQ(image.bytes[255], 0);
  EXPECT_EQ(image.bytes[256], 0xAA);  // StartColumn is not part of the title
}

TEST(MapImage, CellsOffTheGridReadAsWallAndIgnoreWrites) {
  MapImage image;
  const MapImage before = image;
  for (const auto& [c, r] : {std::pair{0, 1}, std::pair{81, 1}, std::pair{1, 0}, std::pair{1, 21}}) {
    EXPECT_EQ(image.Cell(c, r), CellWallDouble);
    image.SetCell(c, r, CellGoal);
  }
  // Comparing the whole image also catches a stray write that lands in a neighbouring field.
  EXPECT_EQ(image.bytes, before.bytes);
}

TEST(MapImage, ACritterCoversItsArea) {
  MapImage image;
  CritterRecord c = image.Critter(1);
  c.SetColumn(10);
  c.SetRow(5);
  c.SetWidth(3);
  c.SetHeight(2);
  EXPECT_TRUE(c.Covers(10, 5));
  EXPECT_TRUE(c.Covers(12, 6));
  // Width 3 from column 10 covers 10 to 12, so 13 is the first column outside.
  EXPECT_FALSE(c.Covers(13, 5));
  EXPECT_FALSE(c.Covers(10, 7));
  c.SetColumn(0);  // an empty slot covers nothing
  EXPECT_FALSE(c.Covers(0, 5));
}

}  // namespace
