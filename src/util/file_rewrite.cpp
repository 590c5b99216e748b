#include "util/file_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/directory.h"
#include "util/file.h"
#include "util/open_file.h"

namespace {

// As the kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The text of a link, relative to the link's own directory as the kernel
// reads it; empty when it cannot be read.
std::string ReadLink(const std::string& path) {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return "";
  buffer.resize(static_cast<std::size_t>(length));
  if (buffer.front() == '/') return buffer;
  return BesideFile(path, buffer);
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;  // a regular file that takes nothing is full
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A temporary of that name left by a crash goes; a directory or anything
// else that cannot go is in the way.
std::optional<FileFailure> ClearTemporary(const std::string& temporary) {
  struct stat st;
  if (::lstat(temporary.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return FailureOf("create", temporary, EISDIR);
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return FailureOf("create", temporary, errno);
  return std::nullopt;
}

// Writes the new version to `temporary`, flushed and closed; on failure the
// temporary is gone again.
std::optional<FileFailure> WriteTemporary(const std::string& temporary, std::string_view bytes,
                                          const struct stat* old) {
  // O_EXCL with O_NOFOLLOW: a link put in the temporary's place since it was
  // cleared is never followed to overwrite whatever it names.
  OpenFile file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.IsOpen()) return FailureOf("create", temporary, errno);
  const int fd = file.Handle();
  // The sysop's permissions of the old file (a table shared by the users of
  // several doors) hold for the new one; failing that it keeps the default.
  if (old != nullptr) (void)::fchmod(fd, old->st_mode & 07777);
  int error = 0;
  bool written = WriteAll(fd, bytes, error);
  if (written && ::fsync(fd) != 0) {
    error = errno;
    written = false;
  }
  if (!file.Close() && written) {
    error = errno;
    written = errno == EINTR;  // the descriptor is gone either way; EINTR lost nothing
  }
  if (written) return std::nullopt;
  ::unlink(temporary.c_str());
  return FailureOf("write", temporary, error);
}

}  // namespace

std::string FileFailure::Text() const { return "can't " + Action + " \"" + File + "\": " + Reason; }

FileFailure FailureOf(const std::string& action, const std::string& file, int error) {
  return FileFailure{action, file, error != 0 ? std::strerror(error) : "refused"};
}

std::string BesideFile(const std::string& path, const std::string& leaf) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? leaf : path.substr(0, slash + 1) + leaf;
}

std::string LinkTarget(const std::string& name) {
  std::string path = ResolveFileName(name);
  for (int hops = 0; hops < kMaxLinks && IsLink(path); ++hops) {
    const std::string next = ReadLink(path);
    if (next.empty()) break;
    path = next;
  }
  return path;
}

namespace {

enum class PastLimit { Refused, LeftUnread };

WholeRead ReadFileUpTo(const std::string& name, std::size_t limit, PastLimit past, std::string& bytes,
                       FileFailure& failure) {
  bytes.clear();
  const std::string path = ResolveFileName(name);
  // Without waiting: a FIFO of the table's name must not hold up the door.
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) {
    if (errno == ENOENT) return WholeRead::Missing;
    failure = FailureOf("read", path, errno);
    return WholeRead::Failed;
  }
  const int fd = file.Handle();
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    failure = {"read", path, "not a regular file"};
    return WholeRead::Failed;
  } else {
    int locked;
    do {
      locked = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) error = errno;
  }
  char buffer[4096];
  // One byte past the limit is asked for: a file that has it is too large
  // to be read whole, and a part of it must never pass for the whole.
  bool tooLarge = false;
  while (error == 0) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) {
      tooLarge = past == PastLimit::Refused;
      bytes.resize(limit);
      break;
    }
  }
  file.Close();
  if (tooLarge) {
    bytes.clear();
    failure = {"read", path, "larger than " + std::to_string(limit) + " bytes, the most it may hold"};
    return WholeRead::Failed;
  }
  if (error == 0) return WholeRead::Read;
  bytes.clear();
  failure = FailureOf("read", path, error);
  return WholeRead::Failed;
}

}  // namespace

WholeRead ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes, FileFailure& failure) {
  return ReadFileUpTo(name, limit, PastLimit::Refused, bytes, failure);
}

WholeRead ReadFileStart(const std::string& name, std::size_t length, std::string& bytes, FileFailure& failure) {
  return ReadFileUpTo(name, length, PastLimit::LeftUnread, bytes, failure);
}

std::optional<FileFailure> WriteWholeFile(const std::string& name, const std::string& temporaryLeaf,
                                          std::string_view bytes) {
  const std::string target = LinkTarget(name);
  struct stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  // Still a link after LinkTarget: a loop, or one that cannot be read.
  if (exists && S_ISLNK(old.st_mode)) return FailureOf("replace", target, ELOOP);
  if (exists && S_ISDIR(old.st_mode)) return FailureOf("replace", target, EISDIR);

  const std::string temporary = BesideFile(target, temporaryLeaf);
  if (auto failure = ClearTemporary(temporary)) return failure;
  if (auto failure = WriteTemporary(temporary, bytes, exists ? &old : nullptr)) return failure;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const FileFailure failure = FailureOf("replace", target, errno);
    ::unlink(temporary.c_str());
    return failure;
  }
  return std::nullopt;
}

void SweepStaleTemporaries(const std::string& name) {
  const std::string target = LinkTarget(name);
  const std::string prefix = LeafOf(name) + ".";
  const std::string directory = BesideFile(target, "");
  ForEachDirectoryEntry(directory, [&](const char* entry) {
    const std::string leaf = entry;
    if (!leaf.starts_with(prefix) || !leaf.ends_with(".tmp")) return;
    const std::string digits = leaf.substr(prefix.size(), leaf.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 only asks whether the process is there; EPERM means it is.
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) return;
    ::unlink((directory + leaf).c_str());
  });
}
