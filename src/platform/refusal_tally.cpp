/*
 * Decides whether a refused call is logged or only counted, using a table of fixed size that
 * converts to and from bytes. Nothing is kept here between calls: the caller decodes the table,
 * passes it to NoteRefusal, which changes it in place, and encodes it again for the next call. The
 * returned note says whether to log and carries the count lines of windows that have ended.
 */
#include "platform/refusal_tally.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kSecondsInDay = 24 * 60 * 60;
// The shared place's source in its record: never an address.
const char* const kOtherSources = "*";

// `bytes` must already reach `at + size`; nothing is appended. Shifting keeps the layout the same
// on any machine.
void PutLittleEndian(std::string& bytes, std::size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

uint64_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
  uint64_t value = 0;
  // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise widen to
  // all ones and overwrite the higher bytes.
  for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// A source as it may stand in a record and in the log: printable ASCII
// (numeric addresses are), cut to the field.
std::string SourceField(const std::string& source) {
  std::string field;
  for (char c : source) {
    // Stops at 47 characters, so a NUL is left to end the 48-byte field.
    if (field.size() + 1 >= kRefusalAddressBytes) break;
    field.push_back(c > ' ' && c < 0x7F ? c : '?');
  }
  return field;
}

RefusalPlace DecodePlace(const std::string& bytes, std::size_t at) {
  RefusalPlace place;
  const char* address = bytes.data() + at;
  place.source.assign(address, ::strnlen(address, kRefusalAddressBytes - 1));
  place.startMs = static_cast<int64_t>(LittleEndian(bytes, at + kRefusalAddressBytes, 8));
  place.startSecondOfDay = static_cast<uint32_t>(LittleEndian(bytes, at + kRefusalAddressBytes + 8, 4));
  place.counted = static_cast<uint32_t>(LittleEndian(bytes, at + kRefusalAddressBytes + 12, 4));
  // A record counts only if its source is already in the form SourceField would give it and its
  // second lies within a day; a record of all 0xFF bytes is dropped.
  place.used = !place.source.empty() && SourceField(place.source) == place.source &&
               place.startSecondOfDay < kSecondsInDay;
  if (!place.used) place = RefusalPlace();
  return place;
}

void EncodePlace(std::string& bytes, std::size_t at, const RefusalPlace& place) {
  // A free place keeps its zero bytes, which decode to an empty source and so to a free place
  // again.
  if (!place.used) return;
  const std::string source = SourceField(place.source);
  std::memcpy(&bytes[at], source.data(), source.size());
  PutLittleEndian(bytes, at + kRefusalAddressBytes, static_cast<uint64_t>(place.startMs), 8);
  PutLittleEndian(bytes, at + kRefusalAddressBytes + 8, place.startSecondOfDay, 4);
  PutLittleEndian(bytes, at + kRefusalAddressBytes + 12, place.counted, 4);
}

// For example, 15123 gives 04:12:03.
std::string ClockText(uint32_t secondOfDay) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  return text;
}

// Over once the window has passed, and when the shared clock went back (a
// restart of the machine): a refusal then is logged again.
bool WindowOver(const RefusalPlace& place, int64_t nowMs, int64_t windowMs) {
  // A window of 60000 ms begun at 0 still holds at 59999 and is over at 60000.
  return nowMs < place.startMs || nowMs - place.startMs >= windowMs;
}

// The place's count told, when it has one, and the place freed.
void Tell(RefusalPlace& place, const std::string& from, std::vector<std::string>& tallies) {
  if (place.counted > 0)
    tallies.push_back("and " + std::to_string(place.counted) + " more refused from " + from + " since " +
                      ClockText(place.startSecondOfDay));
  // Must come last: `from` may refer to this very place's source, which the reset clears.
  place = RefusalPlace();
}

RefusalPlace Started(const std::string& source, int64_t nowMs, uint32_t secondOfDay) {
  RefusalPlace place;
  place.source = source;
  place.startMs = nowMs;
  // Kept below a day, since DecodePlace would drop the record otherwise.
  place.startSecondOfDay = secondOfDay % kSecondsInDay;
  place.used = true;
  return place;
}

}  // namespace

RefusalTable DecodeRefusalTable(const std::string& bytes) {
  RefusalTable table;
  if (bytes.size() != kRefusalTableBytes) return table;
  table.shared = DecodePlace(bytes, 0);
  // The mark belongs to record 0 alone: another source there, or the mark in any other record,
  // frees the place.
  if (table.shared.used && table.shared.source != kOtherSources) table.shared = RefusalPlace();
  for (std::size_t i = 0; i < kRefusalSources; ++i) {
    table.sources[i] = DecodePlace(bytes, (i + 1) * kRefusalRecordBytes);
    if (table.sources[i].source == kOtherSources) table.sources[i] = RefusalPlace();
  }
  return table;
}

std::string EncodeRefusalTable(const RefusalTable& table) {
  std::string bytes(kRefusalTableBytes, '\0');
  EncodePlace(bytes, 0, table.shared);
  for (std::size_t i = 0; i < kRefusalSources; ++i) EncodePlace(bytes, (i + 1) * kRefusalRecordBytes, table.sources[i]);
  return bytes;
}

RefusalNote NoteRefusal(RefusalTable& table, const std::string& source, int64_t nowMs, uint32_t secondOfDay,
                        int64_t windowMs) {
  // An empty source would read back as a free place, so it becomes "?". The cleaned form is what
  // the table stores, so it is also what is compared.
  const std::string field = SourceField(source.empty() ? std::string("?") : source);
  RefusalPlace* own = nullptr;
  for (RefusalPlace& place : table.sources)
    if (place.used && place.source == field) own = &place;
  // Full means this source has no place and none can be had: a place whose window is over counts
  // as available, because it is freed below.
  const bool full = own == nullptr && [&] {
    for (const RefusalPlace& place : table.sources)
      if (!place.used || WindowOver(place, nowMs, windowMs)) return false;
    return true;
  }();
  RefusalPlace* counting = own != nullptr ? own : full ? &table.shared : nullptr;
  // This path changes nothing but the count, so other sources' finished windows wait for the next
  // logged refusal.
  if (counting != nullptr && counting->used && !WindowOver(*counting, nowMs, windowMs)) {
    ++counting->counted;
    return RefusalNote{false, {}};
  }
  // Logged: every count whose window is over is told with it, its place freed.
  RefusalNote note;
  // This may free the source's own expired place too, which the last loop then fills again.
  for (RefusalPlace& place : table.sources)
    if (place.used && WindowOver(place, nowMs, windowMs)) Tell(place, place.source, note.tallies);
  if (table.shared.used && WindowOver(table.shared, nowMs, windowMs))
    Tell(table.shared, "other addresses", note.tallies);
  if (full) {
    table.shared = Started(kOtherSources, nowMs, secondOfDay);
    return note;
  }
  // A free place is certain here: one was free already, or an expired one has just been freed. The
  // new count starts at 0 because this refusal is itself logged.
  for (RefusalPlace& place : table.sources) {
    if (!place.used) {
      place = Started(field, nowMs, secondOfDay);
      break;
    }
  }
  return note;
}

}  // namespace platform
