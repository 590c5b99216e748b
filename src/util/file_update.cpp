#include "util/file_update.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr uint32_t kLockRetryMs = 2;  // between two tries

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockName, int waitMs, LockFile lockFile) {
  const std::string path = ResolveFileName(lockName);
  OpenFile file(lockFile == LockFile::MadeWhenMissing
                    ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666)
                    : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  // A lock file this user may not write (made by another user, say the
  // sysop's root) still locks: flock needs no write access. When there is
  // none to read either, the first refusal says why.
  if (!file.IsOpen() && (errno == EACCES || errno == EROFS)) {
    const int refused = errno;
    file = OpenFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.IsOpen()) errno = refused;
  }
  if (!file.IsOpen()) {
    error_ = errno;
    return;
  }
  // The wait counts on the platform's monotonic clock, read once the lock
  // is found taken: a lock that is free, or no wait at all, asks nothing of
  // the platform.
  int64_t deadline = -1;
  for (;;) {
    if (::flock(file.Handle(), LOCK_EX | LOCK_NB) == 0) {
      file_ = std::move(file);
      return;
    }
    error_ = errno;
    if (error_ != EWOULDBLOCK && error_ != EINTR) break;
    if (waitMs <= 0) break;
    platform::Platform& sys = platform::Sys();
    if (deadline < 0) deadline = sys.MonotonicMs() + waitMs;
    if (sys.MonotonicMs() >= deadline) break;
    sys.Sleep(kLockRetryMs);
  }
}

void ExclusiveFileLock::Release() {
  // Closing the lock file's only descriptor releases the lock.
  file_.Close();
}

bool CreateFileIfMissing(const std::string& name) {
  // No O_TRUNC, unlike FileCreate: a process that finds no file must not
  // empty the one another process created and filled in the meantime.
  // Without waiting: a FIFO of that name must not hold up the door.
  const OpenFile file(::open(ResolveFileName(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  return file.IsOpen();
}

bool FileSetAppendMode(FileHandle handle) {
  // Handles are descriptors: the flag is the system's own append.
  const int flags = ::fcntl(handle, F_GETFL);
  return flags >= 0 && ::fcntl(handle, F_SETFL, flags | O_APPEND) == 0;
}

bool ReplaceFile(const std::string& temporary, const std::string& target) {
  return std::rename(ResolveFileName(temporary).c_str(), ResolveFileName(target).c_str()) == 0;
}

std::string ProcessTemporaryName(const std::string& name) {
  return name + "." + std::to_string(::getpid()) + ".tmp";
}
