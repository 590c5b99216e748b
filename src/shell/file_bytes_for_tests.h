// The door's two binary files as the bytes a test writes or expects: a
// user record, and a top ten from its best entries.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>

#include "shell/top_ten.h"
#include "shell/user_base.h"

namespace file_bytes {

inline std::string RecordBytes(const UserRecordData& record) {
  const auto bytes = EncodeUserRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// A table of `entries`, best first; the places after them stay empty.
inline TopTenTable TableOf(std::initializer_list<TopTenEntry> entries) {
  TopTenTable table;
  std::copy(entries.begin(), entries.end(), table.begin());
  return table;
}

inline std::string TableBytes(const TopTenTable& table) {
  const auto bytes = EncodeTopTen(table);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace file_bytes
