// How the door's refused network calls reach the log without letting a
// flood grow it: a source's first refusal in a window (a minute) is logged,
// the others only counted, and the count is told once, by a line of its
// own after the next refusal logged once the window is over ("and 998 more
// refused from 127.0.0.1 since 04:12:03"). The sources are kept in a table
// of a fixed size; when every place holds a source of the window, a
// refusal from another is counted in the one shared place instead. So a
// flood of any size and from any number of addresses adds a bounded number
// of entries a minute.
//
// The table is written as kRefusalPlaces records of kRefusalRecordBytes:
// the source address (NUL-padded, 48 bytes), the window's start on a clock
// every process shares (milliseconds, signed 64 bits), the wall clock's
// second of the day then (for the text), and the count, each little-endian.
// Record 0 is the shared place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kRefusalWindowSecondsDefault = 60;
constexpr int kRefusalWindowSecondsMax = 3600;
constexpr std::size_t kRefusalSources = 32;
constexpr std::size_t kRefusalPlaces = kRefusalSources + 1;
constexpr std::size_t kRefusalRecordBytes = 64;
constexpr std::size_t kRefusalAddressBytes = 48;
constexpr std::size_t kRefusalTableBytes = kRefusalPlaces * kRefusalRecordBytes;

struct RefusalPlace {
  std::string source;  // empty: the place is free (or, for the shared place, unused)
  int64_t startMs = 0;
  uint32_t startSecondOfDay = 0;
  uint32_t counted = 0;  // refused in the window and not logged
  bool used = false;
};

struct RefusalTable {
  RefusalPlace shared;
  std::array<RefusalPlace, kRefusalSources> sources{};
};

// What to do with one refusal.
struct RefusalNote {
  bool logged = true;
  // The counts that the logged refusal tells, one line each.
  std::vector<std::string> tallies;
};

// The table from its bytes; anything that is not a table (a short file, a
// record that makes no sense) reads as free places.
RefusalTable DecodeRefusalTable(const std::string& bytes);
std::string EncodeRefusalTable(const RefusalTable& table);

// Notes a refusal of `source` at `nowMs` (the shared clock) and
// `secondOfDay` (the wall clock's, for the text), changing `table`.
RefusalNote NoteRefusal(RefusalTable& table, const std::string& source, int64_t nowMs, uint32_t secondOfDay,
                        int64_t windowMs);

}  // namespace platform
