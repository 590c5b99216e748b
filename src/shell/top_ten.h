// The top-ten table "TopTen.Scr" and the bookkeeping of a completed level.
//
// The file is exactly 690 bytes: ten entries of 69 bytes, place 1 first.
//   0  65  Name   length byte + 64 characters (bytes past the length carry
//                 no meaning; written as zeros)
//   65  4  Score  int32, little-endian
// An empty entry is all zero bytes. A shorter file reads as if the missing
// bytes were zero. Places stand in order of falling score; among equal
// scores the entry written earlier stands higher. Each caller has at most
// one entry.
//
// An update holds "TopTen.Lck" exclusively from its read to its write and
// puts the new table in place by renaming a finished temporary file
// "TopTen.Tmp", so two nodes completing levels at once lose no entry and a
// reader never sees a half-written table. When "TopTen.Scr" is a symbolic
// link (one table shared by several doors), the lock and the temporary
// stand beside the file it names, and the link stays a link.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kTopTenPlaces = 10;
constexpr int kTopTenEntrySize = 69;
constexpr int kTopTenFileSize = kTopTenPlaces * kTopTenEntrySize;  // 690

extern const char* const kTopTenName;      // "TopTen.Scr"
extern const char* const kTopTenLockName;  // "TopTen.Lck"
extern const char* const kTopTenTempName;  // "TopTen.Tmp"

struct TopTenEntry {
  std::string Name;  // at most 64 characters
  int32_t Score = 0;
  bool operator==(const TopTenEntry&) const = default;
};

using TopTenTable = std::array<TopTenEntry, kTopTenPlaces>;  // [place - 1]

std::array<uint8_t, kTopTenFileSize> EncodeTopTen(const TopTenTable& table);
// `length` bytes of a file (at most 690 are looked at); the rest count as zero.
TopTenTable DecodeTopTen(const uint8_t* bytes, std::size_t length);

enum class TopTenRead { Read, Missing, Unreadable };
// The table from "TopTen.Scr". Missing: no such file; Unreadable: a file
// that exists but cannot be opened or read. The table is empty unless Read.
TopTenRead ReadTopTen(TopTenTable& table);
// The same, and the file's length in bytes when it was read.
TopTenRead ReadTopTen(TopTenTable& table, int32_t& length);

enum class TopTenReset { Done, Locked, Failed };
// Ten empty entries in place of the table, under the update's lock.
TopTenReset ResetTopTen();
// Takes the entry of `name` out of the table (the places below move up),
// under the update's lock. `removed` says whether it stood there.
TopTenReset RemoveFromTopTen(const std::string& name, bool& removed);

// Offers `name` with `total` to the table: true when the table changed.
// The new entry goes below every entry of an equal or higher score; a
// caller already standing at least that high leaves the table unchanged,
// and an older entry of the caller is removed.
bool PlaceInTopTen(TopTenTable& table, const std::string& name, int32_t total);

// One line of the table as the screens and the bulletins show it: the place
// in 2 columns, a space, the score in 11, a space, the name padded to 64
// (a board's caller with the board's name, caller_names.h) and CR LF.
std::string TopTenPlaceText(int place);
std::string TopTenEntryText(const TopTenEntry& entry);

// Called by the level run once a level is completed, with the run's score
// (CurrentLevel is the level just completed), before anything is shown or
// waited for: books the level in UserRecord, saves the record, then offers
// the new total to the table. False when the table could not be updated
// (logged; the record is saved all the same).
bool CompleteLevel(int16_t levelScore);
// Offers UserRecord's total to the table: true when the table holds it as
// it should (written, or no change needed), false when the table could not
// be locked, read or written. A failure ends nothing: it is logged with the
// file and the system's reason, and the table stays as it was.
bool UpdateTopTen();
void ShowTopTen();
void ShowPersonalStats();
