// The map image: the one place that knows the 8244-byte layout of a map.
//
// A map image is kept as its bytes, exactly as it is stored, and every field
// is read and written at its offset, little-endian; nothing is ever copied
// through a struct. The loader (map_store.h), the game and the map compiler
// (tools/mapc) all go through these accessors.
//
// Layout of one image (offsets in bytes from its start; words are 16-bit
// little-endian, signed unless said otherwise):
//
//   offset  size        field
//   0       256         MapTitle: length byte, then up to 255 characters
//   256     1           StartColumn (byte): column of the figure's head
//   257     1           StartRow (byte): row of the figure's head
//   258     10 x 629    Critters: CritterRecord 1 to 10
//   6548    5 x 6       Portals: PortalRecord 1 to 5
//   6578    66          reserved, never read or written by the game
//   6644    20 x 80     Grid: one cell code a byte, row 1 first, column 1
//                       first within a row; cell (c, r) is the byte at
//                       6644 + (r - 1) * 80 + (c - 1)
//
// CritterRecord (629 bytes), offsets within the record:
//   0   2    Column     left edge; 0 = the slot holds no critter
//   2   2    Row        top edge
//   4   2    Kind       1 to 20 = index of the caller's kill count
//   6   2    Step       columns per move; the sign is the direction
//   8   2    HitPoints  hits still needed to kill it
//   10  2    Behaviour  1 = pursuer, anything else = plain patrol
//   12  2    Width      columns it occupies
//   14  2    Height     rows it occupies
//   16  4    LastMove   signed 32-bit tick count of its last move
//   20  33   reserved
//   53  256  Picture    length byte and text written at its top-left cell
//   309 256  Blank      length byte and text that erases it
//   565 64   reserved
//
// PortalRecord (6 bytes): TargetColumn, TargetRow, MapIndex (three words).
// Portal k (1 to 5) belongs to cell code 14 + k.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

constexpr std::size_t kMapImageSize = 8244;
constexpr int kMapColumns = 80;
constexpr int kMapRows = 20;
constexpr int kCritterSlots = 10;
constexpr int kPortalSlots = 5;

constexpr std::size_t kMapTitleOffset = 0;
constexpr std::size_t kStartColumnOffset = 256;
constexpr std::size_t kStartRowOffset = 257;
constexpr std::size_t kCrittersOffset = 258;
constexpr std::size_t kCritterRecordSize = 629;
constexpr std::size_t kPortalsOffset = 6548;
constexpr std::size_t kPortalRecordSize = 6;
constexpr std::size_t kMapReservedOffset = 6578;
constexpr std::size_t kGridOffset = 6644;

// Offsets within a CritterRecord.
constexpr std::size_t kCritterColumn = 0;
constexpr std::size_t kCritterRow = 2;
constexpr std::size_t kCritterKind = 4;
constexpr std::size_t kCritterStep = 6;
constexpr std::size_t kCritterHitPoints = 8;
constexpr std::size_t kCritterBehaviour = 10;
constexpr std::size_t kCritterWidth = 12;
constexpr std::size_t kCritterHeight = 14;
constexpr std::size_t kCritterLastMove = 16;
constexpr std::size_t kCritterPicture = 53;
constexpr std::size_t kCritterBlank = 309;

// Offsets within a PortalRecord.
constexpr std::size_t kPortalTargetColumn = 0;
constexpr std::size_t kPortalTargetRow = 2;
constexpr std::size_t kPortalMapIndex = 4;

// The codes of the grid. Bytes 5, 6 and 20 to 255 have no name: they are
// occupied and never drawn.
enum CellCode : uint8_t {
  CellEmpty = 0,
  CellWallDouble = 1,
  CellThinFloor = 2,
  CellPillar = 3,
  CellThinWall = 4,
  CellLadderLeft = 7,
  CellLadderMiddle = 8,
  CellLadderRight = 9,
  CellSpikes = 10,
  CellHealth = 11,
  CellAmmo = 12,
  CellGoal = 13,
  CellBonus = 14,
  CellPortal1 = 15,
  CellPortal2 = 16,
  CellPortal3 = 17,
  CellPortal4 = 18,
  CellPortal5 = 19,
};

// Little-endian access to the bytes of an image.
namespace map_bytes {
inline int16_t ReadWord(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}
inline void WriteWord(uint8_t* at, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline int32_t ReadLong(const uint8_t* at) {
  const uint32_t v = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                     (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
  return static_cast<int32_t>(v);
}
inline void WriteLong(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
// A length-prefixed text with room for 255 characters.
std::string ReadText(const uint8_t* at);
void WriteText(uint8_t* at, const std::string& text);
}  // namespace map_bytes

// A view of one CritterRecord inside an image. `Byte` is `uint8_t` for a
// view that may change the record and `const uint8_t` for a read-only one.
template <typename Byte>
class BasicCritterRecord {
 public:
  explicit BasicCritterRecord(Byte* record) : at_(record) {}

  int16_t Column() const { return map_bytes::ReadWord(at_ + kCritterColumn); }
  int16_t Row() const { return map_bytes::ReadWord(at_ + kCritterRow); }
  int16_t Kind() const { return map_bytes::ReadWord(at_ + kCritterKind); }
  int16_t Step() const { return map_bytes::ReadWord(at_ + kCritterStep); }
  int16_t HitPoints() const { return map_bytes::ReadWord(at_ + kCritterHitPoints); }
  int16_t Behaviour() const { return map_bytes::ReadWord(at_ + kCritterBehaviour); }
  int16_t Width() const { return map_bytes::ReadWord(at_ + kCritterWidth); }
  int16_t Height() const { return map_bytes::ReadWord(at_ + kCritterHeight); }
  int32_t LastMove() const { return map_bytes::ReadLong(at_ + kCritterLastMove); }
  std::string Picture() const { return map_bytes::ReadText(at_ + kCritterPicture); }
  std::string Blank() const { return map_bytes::ReadText(at_ + kCritterBlank); }

  // True when the slot holds a live critter.
  bool Present() const { return Column() != 0; }
  // True when the critter's area covers map cell (x, y).
  bool Covers(int x, int y) const {
    return Present() && x >= Column() && x <= Column() + Width() - 1 && y >= Row() &&
           y <= Row() + Height() - 1;
  }

  void SetColumn(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterColumn, v); }
  void SetRow(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterRow, v); }
  void SetKind(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterKind, v); }
  void SetStep(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterStep, v); }
  void SetHitPoints(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterHitPoints, v); }
  void SetBehaviour(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterBehaviour, v); }
  void SetWidth(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterWidth, v); }
  void SetHeight(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kCritterHeight, v); }
  void SetLastMove(int32_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteLong(at_ + kCritterLastMove, v); }
  void SetPicture(const std::string& t) requires(!std::is_const_v<Byte>) { map_bytes::WriteText(at_ + kCritterPicture, t); }
  void SetBlank(const std::string& t) requires(!std::is_const_v<Byte>) { map_bytes::WriteText(at_ + kCritterBlank, t); }

 private:
  Byte* at_;
};
using CritterRecord = BasicCritterRecord<uint8_t>;
using ConstCritterRecord = BasicCritterRecord<const uint8_t>;

// A view of one PortalRecord inside an image.
template <typename Byte>
class BasicPortalRecord {
 public:
  explicit BasicPortalRecord(Byte* record) : at_(record) {}

  int16_t TargetColumn() const { return map_bytes::ReadWord(at_ + kPortalTargetColumn); }
  int16_t TargetRow() const { return map_bytes::ReadWord(at_ + kPortalTargetRow); }
  int16_t MapIndex() const { return map_bytes::ReadWord(at_ + kPortalMapIndex); }

  void SetTargetColumn(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kPortalTargetColumn, v); }
  void SetTargetRow(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kPortalTargetRow, v); }
  void SetMapIndex(int16_t v) requires(!std::is_const_v<Byte>) { map_bytes::WriteWord(at_ + kPortalMapIndex, v); }

 private:
  Byte* at_;
};
using PortalRecord = BasicPortalRecord<uint8_t>;
using ConstPortalRecord = BasicPortalRecord<const uint8_t>;

// One map image. Slots, portals, columns and rows count from 1, as the game
// counts them.
class MapImage {
 public:
  std::array<uint8_t, kMapImageSize> bytes{};

  std::string MapTitle() const { return map_bytes::ReadText(bytes.data() + kMapTitleOffset); }
  void SetMapTitle(const std::string& title) { map_bytes::WriteText(bytes.data() + kMapTitleOffset, title); }

  uint8_t StartColumn() const { return bytes[kStartColumnOffset]; }
  uint8_t StartRow() const { return bytes[kStartRowOffset]; }
  void SetStartColumn(uint8_t column) { bytes[kStartColumnOffset] = column; }
  void SetStartRow(uint8_t row) { bytes[kStartRowOffset] = row; }

  // Critter slot 1 to 10.
  CritterRecord Critter(int slot) { return CritterRecord(bytes.data() + CritterOffset(slot)); }
  ConstCritterRecord Critter(int slot) const {
    return ConstCritterRecord(bytes.data() + CritterOffset(slot));
  }
  // Portal 1 to 5.
  PortalRecord Portal(int k) { return PortalRecord(bytes.data() + PortalOffset(k)); }
  ConstPortalRecord Portal(int k) const { return ConstPortalRecord(bytes.data() + PortalOffset(k)); }

  // The code of cell (column, row). A position off the 80 x 20 grid reads as
  // `CellWallDouble`, so that the map's edge behaves like a wall; writes off
  // the grid are ignored.
  uint8_t Cell(int column, int row) const {
    return OnGrid(column, row) ? bytes[GridOffset(column, row)] : uint8_t{CellWallDouble};
  }
  void SetCell(int column, int row, uint8_t code) {
    if (!OnGrid(column, row)) return;
    bytes[GridOffset(column, row)] = code;
    ++cellWrites_;
  }
  // How many cells SetCell has written (not a part of the image): a search
  // tells by it that a game step changed no cell without comparing grids.
  uint32_t CellWrites() const { return cellWrites_; }

  static bool OnGrid(int column, int row) {
    return column >= 1 && column <= kMapColumns && row >= 1 && row <= kMapRows;
  }
  static std::size_t GridOffset(int column, int row) {
    return kGridOffset + static_cast<std::size_t>(row - 1) * kMapColumns +
           static_cast<std::size_t>(column - 1);
  }
  static std::size_t CritterOffset(int slot) {
    return kCrittersOffset + static_cast<std::size_t>(slot - 1) * kCritterRecordSize;
  }
  static std::size_t PortalOffset(int k) {
    return kPortalsOffset + static_cast<std::size_t>(k - 1) * kPortalRecordSize;
  }

 private:
  uint32_t cellWrites_ = 0;
};

// --- The stored form ------------------------------------------------------
// The store holds 20 images in four blocks that follow one another: A (store
// positions 1 to 5), B (6 to 9), C (10 to 14) and D (15 to 20). A map group
// is a first image; index n of a group is the image n - 1 places after it,
// and a group never reaches past the end of its block.

struct MapBlock {
  char name;          // 'A' to 'D'
  int firstPosition;  // store position of its first image, from 1
  int images;
};
constexpr int kMapBlockCount = 4;
constexpr int kStoredImageCount = 20;
constexpr std::array<MapBlock, kMapBlockCount> kMapBlocks{{
    {'A', 1, 5},
    {'B', 6, 4},
    {'C', 10, 5},
    {'D', 15, 6},
}};

constexpr int kMapGroupCount = 6;
// Store position of the first image of groups 1 to 6 (index 0 unused).
constexpr std::array<int, kMapGroupCount + 1> kMapGroupFirstPosition{{0, 15, 16, 17, 10, 1, 6}};

// The block that holds store position `position` (1 to 20).
const MapBlock& BlockOfPosition(int position);
// How many images group `group` (1 to 6) reaches: from its first image to
// the end of that image's block.
int MapGroupSize(int group);
// The store position of index `index` of group `group` (1 to 6). An index
// of 1 or less gives the group's first image; one past the group's end is
// clamped to its last image, so the result never leaves the block (the
// stored portals are checked at build time never to need this).
int MapGroupPosition(int group, int index);

// The map keystream: applied to a plain image it gives the stored form, and
// applied to the stored form it gives the plain image back. `first` and
// `second` start from two fixed seeds; for each byte they become `second`
// and `first` + `second` (modulo 65536), and the byte is exclusive-ored with
// the low byte of the new `second`.
constexpr uint16_t kMapSeedFirst = 0x5157;
constexpr uint16_t kMapSeedSecond = 0x0B1E;
void ApplyMapKeystream(uint8_t* image);
