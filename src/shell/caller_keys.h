// "Quabbler.Pwd" in the door directory: what the door keeps of a caller
// besides the user base's record, one line per caller:
//
//   <hash> TAB <charset> TAB <name> LF
//
// <hash> is the Argon2id hash of the caller's password (password_hash.h),
// empty for a caller with none; <charset> is "cp437", "utf8" or empty (the
// caller's answer to the log-in's question); <name> is the record's Name.
// No password is ever kept in any other form. The file is readable and
// writable by the door's user alone (mode 0600, set again at every write),
// and rewritten whole (a temporary renamed over it) under "Password.Lck",
// so several nodes never lose each other's changes and a reader never sees
// half a file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

extern const char* const kCallerKeysName;      // "Quabbler.Pwd"
extern const char* const kCallerKeysLockName;  // "Password.Lck"

struct CallerKey {
  std::string name;
  std::string hash;     // empty: no password
  std::string charset;  // "cp437", "utf8" or empty
  bool operator==(const CallerKey&) const = default;
};

// The file's lines, and back. A line that is not three fields is skipped.
std::vector<CallerKey> DecodeCallerKeys(const std::string& bytes);
std::string EncodeCallerKeys(const std::vector<CallerKey>& keys);

// Every caller's line; a missing file is none. False when the file is
// there and cannot be read (`problem` says why).
bool ReadCallerKeys(std::vector<CallerKey>& keys, std::string& problem);

// The line of `name` (SameCallerName), if any; nothing too when the file
// cannot be read.
std::optional<CallerKey> FindCallerKey(const std::string& name);

// Reads the lines under the lock, lets `change` change them, and writes
// them back whole when it returns true. False (`problem` says why) when the
// file could not be locked, read or written; the file is then as it was.
bool ChangeCallerKeys(const std::function<bool(std::vector<CallerKey>&)>& change, std::string& problem);
