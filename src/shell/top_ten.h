// The top-ten table "TopTen.Scr" and the bookkeeping of a completed level.
//
// The file is exactly 690 bytes: ten entries of 69 bytes, place 1 first.
//   0  65  Name   length byte + 64 characters (bytes past the length carry
//                 no meaning; written as zeros)
//   65  4  Score  int32, little-endian
// An empty entry is all zero bytes. A shorter file reads as if the missing
// bytes were zero. Places stand in order of falling score; among equal
// scores the entry written earlier stands higher. Each caller has at most
// one entry; names are compared without regard to case (util/name_fold.h).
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
#include <optional>
#include <string>
#include <string_view>

constexpr int kTopTenPlaces = 10;
constexpr int kTopTenEntrySize = 69;
constexpr int kTopTenFileSize = kTopTenPlaces * kTopTenEntrySize;  // 690

extern const char* const kTopTenName;      // "TopTen.Scr"
extern const char* const kTopTenLockName;  // "TopTen.Lck"
extern const char* const kTopTenTempName;  // "TopTen.Tmp"
extern const char* const kTopTenBadName;   // "TopTen.Bad", an untrusted table kept

struct TopTenEntry {
  std::string Name;  // at most 64 characters
  int32_t Score = 0;
  bool operator==(const TopTenEntry&) const = default;
};

using TopTenTable = std::array<TopTenEntry, kTopTenPlaces>;  // [place - 1]

std::array<uint8_t, kTopTenFileSize> EncodeTopTen(const TopTenTable& table);
// `length` bytes of a file (at most 690 are looked at); the rest count as zero.
TopTenTable DecodeTopTen(const uint8_t* bytes, std::size_t length);

// A table the door did not write (random bytes, another program's file) is
// not trusted: a name longer than 64 characters or with a control byte, a
// score below zero, a score without a name, or scores out of order. The
// door wrote none of these, ever. A file of another size than 690 bytes is
// judged by the entries it holds: a shorter one with its missing bytes as
// zero, a longer one by its first 690 bytes (the sysop's check names the
// size).
struct TopTenFault {
  int place = 0;     // where it sits, 0 for the whole file
  std::string what;  // "place 3 (90) stands above the score before it (80): out of order"
};
// What makes `bytes`, the file's content, a table the door did not write;
// nothing when it is one.
std::optional<TopTenFault> TopTenFaultOf(std::string_view bytes);

// Untrusted: a table the door did not write (TopTenFaultOf). Callers are
// shown ten empty places in its stead, never its bytes as scores; the next
// post that writes the table keeps it as "TopTen.Bad" (beside the table)
// and starts a new one.
enum class TopTenRead { Read, Missing, Unreadable, Untrusted };
// The table from "TopTen.Scr". Missing: no such file; Unreadable: a file
// that exists but cannot be opened or read. The table is empty unless Read.
TopTenRead ReadTopTen(TopTenTable& table);
// What a read found beside the table: the file's length in bytes (when it
// could be read) and, for Untrusted, why.
struct TopTenFacts {
  int64_t length = 0;
  std::optional<TopTenFault> fault;
};
TopTenRead ReadTopTen(TopTenTable& table, TopTenFacts& facts);

// Untrusted: the table is not one the door wrote, and is left as it is.
enum class TopTenReset { Done, Locked, Failed, Untrusted };
// Ten empty entries in place of the table, under the update's lock.
TopTenReset ResetTopTen();
// Takes the entry of `name` out of the table (the places below move up),
// under the update's lock. `removed` says whether it stood there and is
// gone now (false when the table could not be written).
TopTenReset RemoveFromTopTen(const std::string& name, bool& removed);
// After the sysop changed a caller's record: every entry of `name` (in any
// case) gives way to one of the record's total as the user base holds it
// now (read under its lock, inside the table's), where that total stands;
// none for a record that is gone or a total that does not enter.
struct TopTenRepost {
  int before = 0;  // the name's place before, 0 for none
  int after = 0;   // and after
  bool changed = false;
};
TopTenReset RepostInTopTen(const std::string& name, TopTenRepost& repost);

// Offers `name` with `total` to the table: true when the table changed.
// The new entry goes below every entry of an equal or higher score; a
// caller already standing at least that high leaves the table unchanged,
// and an older entry of the caller is removed.
bool PlaceInTopTen(TopTenTable& table, const std::string& name, int32_t total);

// One line of the table as the screens and the bulletins show it: the place
// in 2 columns, a space, the score in 11, a space, the name padded to 64
// (a board's caller with the board's name, record_names.h) and CR LF.
std::string TopTenPlaceText(int place);
std::string TopTenEntryText(const TopTenEntry& entry);

// Called by the level run once a level is completed, with the run's score
// (CurrentLevel is the level just completed), before anything is shown or
// waited for: books the level in UserRecord, saves the record, then offers
// the total to the table. False when the table could not be updated
// (logged; the record is saved all the same).
bool CompleteLevel(int16_t levelScore);
// The booking alone, in UserRecord: progress, levels completed, the next
// level and the total.
void BookCompletedLevel(int16_t levelScore);
// Whether a post makes a missing table: after a completed level it does
// (with ten empty entries when the total stays out); at the log-on only
// when the total enters it.
enum class MissingTable { Made, LeftMissing };
// Offers the caller's total to the table: the total as the user base holds
// it now, read under the table's lock (so that a sysop's reset or delete
// made since the call read the record, while the caller waited at a key or
// between the save and this post, is never undone here); nothing for a
// record that is gone. True when the table holds it as it should (written,
// or no change needed), false when the table or the record could not be
// locked or read, or the table written. A failure ends nothing: it is
// logged with the file and the system's reason, and the table stays as it
// was.
bool UpdateTopTen(MissingTable missing = MissingTable::Made);
// Set by the program when the board may be in a league: shown after the
// board's own table (and its key), it draws the league's ten and waits for
// a key, or draws nothing and returns false when the board is in none.
extern bool (*LeagueTopTenHook)();
void ShowTopTen();
void ShowPersonalStats();
