/*
 * Keeps each caller's password hash and charset as tab-separated lines and looks them up by name.
 * Lookups read the file without the lock; changes go through ChangeCallerKeys, which reads, lets
 * the given function edit the list, encodes it and replaces the file. The list is decoded anew for
 * each call, so nothing is cached between them.
 */
#include "shell/caller_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "shell/record_names.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/open_file.h"
#include "util/text.h"

const char* const kCallerKeysName = "Quabbler.Pwd";
const char* const kCallerKeysLockName = "Password.Lck";

namespace {

const char* const kCallerKeysTempName = "Quabbler.Pwt";
// Far more callers than any door has; a file beyond it is not ours.
constexpr std::size_t kCallerKeysLimit = std::size_t{16} << 20;

// The file made before its first write, so that it is never readable by
// anyone else for a moment; and its mode put back should a sysop have
// widened it.
void KeepPrivate() {
  const std::string target = LinkTarget(kCallerKeysName);
  // O_EXCL makes this fail when the file is already there, which is the usual case and is ignored;
  // without O_TRUNC its contents are not touched either way.
  const OpenFile made(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  (void)::chmod(target.c_str(), 0600);
}

}  // namespace

std::vector<CallerKey> DecodeCallerKeys(const std::string& bytes) {
  std::vector<CallerKey> keys;
  for (const std::string& line : LinesOf(bytes)) {
    // The line's order is hash, charset, name, while CallerKey starts with the name, hence the
    // indexes 2, 0, 1 below. A line skipped here is also gone from the file after the next
    // rewrite.
    const std::optional<std::vector<std::string>> fields = TabFields(line, 3);
    if (!fields || (*fields)[2].empty()) continue;
    keys.push_back(CallerKey{(*fields)[2], (*fields)[0], (*fields)[1]});
  }
  return keys;
}

// Nothing is escaped, so no field may hold a tab or a line feed: either would shift the fields
// when the line is read back.
std::string EncodeCallerKeys(const std::vector<CallerKey>& keys) {
  std::string bytes;
  for (const CallerKey& key : keys) bytes += key.hash + "\t" + key.charset + "\t" + key.name + "\n";
  return bytes;
}

bool ReadCallerKeys(std::vector<CallerKey>& keys, std::string& problem) {
  std::string bytes;
  FileFailure failure;
  // Cleared first, so a missing or unreadable file leaves no older entries in the caller's vector.
  keys.clear();
  switch (ReadWholeFile(kCallerKeysName, kCallerKeysLimit, bytes, failure)) {
    case WholeRead::Missing: return true;
    case WholeRead::Failed: problem = failure.Text(); return false;
    case WholeRead::Read: break;
  }
  keys = DecodeCallerKeys(bytes);
  return true;
}

std::optional<CallerKey> FindCallerKey(const std::string& name) {
  std::vector<CallerKey> keys;
  std::string problem;
  if (!ReadCallerKeys(keys, problem)) return std::nullopt;
  for (const CallerKey& key : keys)
    if (SameCallerName(key.name, name)) return key;
  return std::nullopt;
}

bool ChangeCallerKeys(const std::function<bool(std::vector<CallerKey>&)>& change, std::string& problem) {
  // Taken before the read: two nodes that read first and locked later would each write back a list
  // without the other's change.
  ExclusiveFileLock lock(BesideFile(LinkTarget(kCallerKeysName), kCallerKeysLockName));
  if (!lock.Held()) {
    problem = FailureOf("lock", kCallerKeysLockName, lock.Error()).Text();
    return false;
  }
  std::vector<CallerKey> keys;
  if (!ReadCallerKeys(keys, problem)) return false;
  // A `change` that returns false counts as success with nothing written, so it must tell its
  // caller in its own way if it refused.
  if (!change(keys)) return true;
  const std::string bytes = EncodeCallerKeys(keys);
  // Never a file that the next read would refuse.
  if (bytes.size() > kCallerKeysLimit) {
    problem = "\"" + std::string(kCallerKeysName) + "\" would grow past " + std::to_string(kCallerKeysLimit) +
              " bytes, the most it may hold";
    return false;
  }
  KeepPrivate();
  if (const auto refused = WriteWholeFile(kCallerKeysName, kCallerKeysTempName, bytes)) {
    problem = refused->Text();
    return false;
  }
  // The rewriting puts another file in place of the one prepared above, so the mode is set again.
  KeepPrivate();
  return true;
}
