// Updating data files that several processes (board nodes) share: an
// exclusive lock for a read-modify-write, a create that never cuts a file
// another process has just made, a finished new version put in place in one
// step, and appends that never mix. (The owner of an open handle is
// util/open_file.h.)
#pragma once

#include <string>

#include "util/file.h"
#include "util/open_file.h"

// An exclusive flock on a lock file beside the shared file (the lock file is
// made when missing and never holds data). The data file's own handles keep
// the DOS sharing emulation of util/file.h, so readers are never refused
// while an update runs. Waits at most `waitMs` on the platform's monotonic
// clock, in its plain sleeps (real ones: the other holder is another
// process, which the program's own clock cannot hurry).
class ExclusiveFileLock {
 public:
  static constexpr int kDefaultWaitMs = 5000;
  // Existing: a reader that changes nothing leaves a missing lock file
  // missing (not held, ENOENT), so that a sysop's look as another user
  // never leaves one the door's user cannot open.
  enum class LockFile { MadeWhenMissing, Existing };

  explicit ExclusiveFileLock(const std::string& lockName, int waitMs = kDefaultWaitMs,
                             LockFile lockFile = LockFile::MadeWhenMissing);
  ~ExclusiveFileLock() { Release(); }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool Held() const { return file_.IsOpen(); }
  // Why it is not held: the error of the open or of the last try (EWOULDBLOCK
  // when another holder kept it for the whole wait).
  int Error() const { return error_; }
  // Lets the other processes in at once; nothing happens when not held.
  void Release();

 private:
  OpenFile file_;
  int error_ = 0;
};

// Makes `name` an empty file when there is none; an existing file, whoever
// made it a moment ago, is left as it is. False when it cannot be made.
bool CreateFileIfMissing(const std::string& name);

// Puts the finished file `temporary` in the place of `target` in one step,
// so that a reader sees either the old file or the new one, never a part.
// The target keeps the spelling of an existing file of any case. Both must
// stand in one directory (a rename does not cross file systems).
bool ReplaceFile(const std::string& temporary, const std::string& target);

// From now on every write through `handle` lands at the file's end as one
// piece, even while another process appends to it at the same moment (the
// log of several nodes). False when the handle cannot be switched.
bool FileSetAppendMode(FileHandle handle);

// A name for a temporary file beside `name` (in its directory) that no other
// running process uses: `name` + "." + process id + ".tmp".
std::string ProcessTemporaryName(const std::string& name);
