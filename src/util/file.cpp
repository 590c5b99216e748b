#include "util/file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/directory.h"
#include "util/open_file.h"

namespace {

constexpr std::size_t kMaxLine = 255;

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of `directory` (ending in "/", or empty for the current one)
// that matches `leaf` without regard to case. When several do, the smallest
// wins, so that the choice does not depend on the directory's order.
std::optional<std::string> FindCaseVariant(const std::string& directory, const std::string& leaf) {
  std::optional<std::string> best;
  ForEachDirectoryEntry(directory, [&](const char* name) {
    if (::strcasecmp(name, leaf.c_str()) != 0) return;
    if (!best || name < *best) best = name;
  });
  return best;
}

// `name` with every component that does not exist as written replaced by a
// case variant that does. `found` tells whether the whole name now exists;
// when only the last component is new, the result is where it would be made.
// One pass over the components, each looked at once: a name too long for
// the system to open is taken as it stands, so that a hostile path of
// thousands of components costs little.
std::string ResolvePath(const std::string& name, bool& found) {
  found = false;
  if (name.empty() || name.size() >= PATH_MAX) return name;
  if (PathExists(name)) {
    found = true;
    return name;
  }
  std::string resolved = name.front() == '/' ? "/" : "";
  std::size_t at = 0;
  while (at < name.size()) {
    while (at < name.size() && name[at] == '/') ++at;
    if (at == name.size()) break;
    const std::size_t slash = name.find('/', at);
    const std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? name.size() : slash;
    const bool last = name.find_first_not_of('/', at) == std::string::npos;
    if (PathExists(resolved + part)) {
      resolved += part;
    } else {
      if (part == "." || part == "..") return name;
      const std::optional<std::string> variant = FindCaseVariant(resolved, part);
      if (!variant) return last ? resolved + part : name;
      resolved += *variant;
    }
    if (!last) resolved += '/';
  }
  found = true;
  return resolved;
}

// Emulates the DOS sharing check: never waits, so a conflicting open fails.
bool TakeLock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::string ResolveFileName(const std::string& name) {
  bool found;
  const std::string path = ResolvePath(name, found);
  return found ? path : name;
}

const char* NotARegularFile(const std::string& name) {
  struct stat st;
  if (::stat(ResolveFileName(name).c_str(), &st) != 0) return "no such file";
  if (S_ISREG(st.st_mode)) return nullptr;
  return S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
}

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(ResolveFileName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileHandle FileCreate(const std::string& name) {
  bool found;
  const std::string path = ResolvePath(name, found);
  if (path.empty()) return kNoHandle;
  // No O_TRUNC: the file is cut only once the sharing check has passed, so a
  // file that another process holds exclusively keeps its contents.
  OpenFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.IsOpen()) return kNoHandle;
  const int fd = file.Handle();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !TakeLock(fd, LOCK_SH) ||
      (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)) {
    return kNoHandle;
  }
  return file.Release();
}

FileHandle FileOpen(const std::string& name, uint8_t mode) {
  int access;
  switch (mode & 0x07) {
    case 0: access = O_RDONLY; break;
    case 1: access = O_WRONLY; break;
    case 2: access = O_RDWR; break;
    default: return kNoHandle;
  }
  // Compatibility and deny-none opens may share the file; any mode that
  // denies something to others needs it alone (flock cannot tell reading
  // from writing, so deny-read and deny-write are taken as deny-both).
  int lock;
  switch ((mode >> 4) & 0x07) {
    case 0: case 4: lock = LOCK_SH; break;
    case 1: case 2: case 3: lock = LOCK_EX; break;
    default: return kNoHandle;
  }
  if ((mode & 0x08) != 0) return kNoHandle;  // reserved in the open-mode byte

  const std::string path = ResolveFileName(name);
  if (path.empty()) return kNoHandle;
  // Opened without waiting, then looked at: a FIFO or a device put where
  // a door file belongs must not hold up the door, and only regular files
  // are the door's files.
  OpenFile file(::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) return kNoHandle;
  struct stat st;
  if (::fstat(file.Handle(), &st) != 0 || !S_ISREG(st.st_mode) || !TakeLock(file.Handle(), lock)) return kNoHandle;
  const int flags = ::fcntl(file.Handle(), F_GETFL);
  if (flags >= 0) ::fcntl(file.Handle(), F_SETFL, flags & ~O_NONBLOCK);
  return file.Release();
}

uint16_t FileRead(FileHandle handle, void* buffer, uint16_t count) {
  if (handle < 0 || buffer == nullptr) return 0;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<uint16_t>(done);
}

uint16_t FileWrite(FileHandle handle, const void* buffer, uint16_t count) {
  if (handle < 0 || buffer == nullptr) return 0;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk shows as a short count, as DOS reports it.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<uint16_t>(done);
}

void FileSeek(FileHandle handle, uint8_t method, int32_t offset) {
  if (handle < 0) return;
  int whence;
  switch (method) {
    case SeekFromStart: whence = SEEK_SET; break;
    case SeekFromCurrent: whence = SEEK_CUR; break;
    case SeekFromEnd: whence = SEEK_END; break;
    default: return;
  }
  ::lseek(handle, offset, whence);
}

int32_t FilePosition(FileHandle handle) {
  if (handle < 0) return -1;
  const off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0 || position > INT32_MAX) return -1;
  return static_cast<int32_t>(position);
}

int32_t FileLength(FileHandle handle) {
  const int32_t position = FilePosition(handle);
  FileSeek(handle, SeekFromEnd, 0);
  const int32_t size = FilePosition(handle);
  FileSeek(handle, SeekFromStart, position);
  return size;
}

bool FileAtEnd(FileHandle handle) {
  const int32_t position = FilePosition(handle);
  FileSeek(handle, SeekFromEnd, 0);
  const int32_t size = FilePosition(handle);
  FileSeek(handle, SeekFromStart, position);
  return position >= size;
}

void FileClose(FileHandle handle) { OpenFile(handle).Close(); }

bool FileTruncate(FileHandle handle, int32_t length) {
  return length >= 0 && ::ftruncate(handle, length) == 0;
}

void FileDelete(const std::string& name) {
  const std::string path = ResolveFileName(name);
  struct stat st;
  // Only files are deleted: never a device or a directory of that name.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
  // DOS refuses to delete a file that someone has open; the nearest we can
  // tell is a lock held on it. A file we cannot open for the test (no read
  // permission) is deleted as the directory allows.
  // The test handle is closed after the unlink, so the lock covers it.
  const OpenFile test(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (test.IsOpen() && !TakeLock(test.Handle(), LOCK_EX)) return;
  ::unlink(path.c_str());
}

void FileReadLine(FileHandle handle, std::string& line) {
  line.clear();
  bool done = false;
  while (!FileAtEnd(handle) && !done) {
    uint8_t byte = 0;
    const uint16_t got = FileRead(handle, &byte, 1);
    // A read that brings nothing before the end (an error, a handle opened
    // for writing only) ends the line instead of trying for ever.
    if (got == 0) break;
    done = byte == '\n' || byte == '\r';
    if (!done && line.size() < kMaxLine) line.push_back(static_cast<char>(byte));
  }
  uint8_t discarded;
  FileRead(handle, &discarded, 1);
}
