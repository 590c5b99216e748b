#include "league/delivery.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "door/log.h"
#include "league/league_state.h"
#include "league/packet.h"
#include "platform/platform.h"
#include "util/file_rewrite.h"
#include "util/open_file.h"

namespace league {

namespace {

std::string Leaf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void MakeParent(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}

bool WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The process id a busy flag names ("<pid>" and anything after, as binkd
// and this door write it); 0 when it names none or cannot be read. A link
// is never read through.
pid_t FlagOwner(const std::string& path, std::string* content = nullptr) {
  const OpenFile flag(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!flag.IsOpen()) return 0;
  char buffer[64];
  const ssize_t n = ::read(flag.Handle(), buffer, sizeof buffer);
  if (n <= 0) return 0;
  const std::string text(buffer, static_cast<std::size_t>(n));
  if (content != nullptr) *content = text;
  std::size_t at = text.find_first_not_of(" \t");
  long pid = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && pid < (1L << 30); ++at) pid = pid * 10 + (text[at] - '0');
  return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string HiddenBeside(const std::string& path, const std::string& middle) {
  return BesideFile(path, "." + Leaf(path) + middle + std::to_string(::getpid()) + ".tmp");
}

// The node's busy flag, made the way BSO mailers make theirs: it appears
// at once with this process's id in it (written under a hidden name, then
// linked into place, which fails when a flag is there). A flag whose
// process no longer runs (a mailer or a send that was killed) is taken
// over, as mailers do; a live holder is waited for at most `waitMs`.
class BusyFlag {
 public:
  BusyFlag(const std::string& path, int waitMs) : path_(path) {
    for (int waited = 0;; waited += kStepMs) {
      if (TryMake()) return;
      if (error_ != EEXIST) return;
      if (TakeOverStale()) continue;
      if (waited >= waitMs) return;
      platform::Sys().Pause(kStepMs);
    }
  }
  ~BusyFlag() {
    if (held_) ::unlink(path_.c_str());
  }
  bool Held() const { return held_; }
  int Error() const { return error_; }
  pid_t Holder() const { return holder_; }

 private:
  bool TryMake() {
    const std::string temporary = HiddenBeside(path_, ".");
    ::unlink(temporary.c_str());
    const OpenFile flag(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!flag.IsOpen()) return error_ = errno, false;
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool written = WriteAll(flag.Handle(), pid);
    int made = written ? ::link(temporary.c_str(), path_.c_str()) : -1;
    error_ = errno;
    if (written && made != 0 && (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP)) {
      // A file system without hard links: the flag is made in place.
      const OpenFile direct(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      made = direct.IsOpen() && WriteAll(direct.Handle(), pid) ? 0 : -1;
      error_ = errno;
    }
    ::unlink(temporary.c_str());
    held_ = made == 0;
    return held_;
  }

  // A flag of a process that is gone is moved aside and removed; should a
  // live holder's flag have taken its place meanwhile, that one goes back.
  bool TakeOverStale() {
    std::string before;
    holder_ = FlagOwner(path_, &before);
    if (!ProcessGone(holder_)) return false;
    const std::string aside = HiddenBeside(path_, ".old.");
    if (::rename(path_.c_str(), aside.c_str()) != 0) return errno == ENOENT;
    std::string moved;
    FlagOwner(aside, &moved);
    if (moved != before) {
      [[maybe_unused]] const int restored = ::link(aside.c_str(), path_.c_str());
      ::unlink(aside.c_str());
      return false;
    }
    ::unlink(aside.c_str());
    DoorLog("League: Took over \"" + path_ + "\" of process " + std::to_string(holder_) + ", which no longer runs");
    return true;
  }

  static constexpr int kStepMs = 50;
  std::string path_;
  bool held_ = false;
  int error_ = 0;
  pid_t holder_ = 0;
};

// Reads a file of a mailer's directory whole: never through a symbolic
// link, nothing but a regular file, and never cut (a larger one is
// refused). Missing reads as empty.
std::optional<std::string> ReadMailerFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.IsOpen()) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) return "\"" + path + "\" is a symbolic link: not followed";
    return FailureOf("read", path, errno).Text();
  }
  struct stat st;
  if (::fstat(file.Handle(), &st) != 0) return FailureOf("read", path, errno).Text();
  if (!S_ISREG(st.st_mode)) return "\"" + path + "\" is not a regular file";
  if (static_cast<uint64_t>(st.st_size) > kMaxPacketSize)
    return "\"" + path + "\" is larger than " + std::to_string(kMaxPacketSize) + " bytes: not rewritten";
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.Handle(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailureOf("read", path, errno).Text();
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxPacketSize)
      return "\"" + path + "\" is larger than " + std::to_string(kMaxPacketSize) + " bytes: not rewritten";
  }
  return std::nullopt;
}

// A directory the mailer or another user could have made a symbolic link
// (a zone's outbound, a point's ".pnt"): refused, never followed.
std::optional<std::string> PlantedLink(const std::string& directory) {
  struct stat st;
  if (::lstat(directory.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "\"" + directory + "\" is a symbolic link: not followed";
  return std::nullopt;
}

std::string Trimmed(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// A hidden temporary of this league's ("." name "." pid ".tmp" of a packet,
// a flow file, a busy flag or a league bulletin) whose process is gone.
bool DeadTemporary(const std::string& leaf) {
  if (leaf.size() < 6 || leaf.front() != '.' || !leaf.ends_with(".tmp")) return false;
  const bool ours = leaf.find(".qlp.") != std::string::npos || leaf.find(".flo.") != std::string::npos ||
                    leaf.find(".bsy.") != std::string::npos || leaf.starts_with(".QW_League.");
  const std::string stem = leaf.substr(0, leaf.size() - 4);
  const std::string digits = stem.substr(stem.find_last_of('.') + 1);
  if (!ours || digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return ProcessGone(static_cast<pid_t>(std::stol(digits)));
}

void SweepDeadTemporaries(const std::string& directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string leaf = it->path().filename().string();
    if (DeadTemporary(leaf)) ::unlink(it->path().c_str());
  }
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (auto failure = WriteWholeFile(path, "." + Leaf(path) + "." + std::to_string(::getpid()) + ".tmp", bytes))
    return failure->Text();
  return std::nullopt;
}

std::optional<std::string> WriteMailerFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = HiddenBeside(path, ".");
  struct stat old;
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) return "\"" + path + "\" is a symbolic link: not followed";
  if (exists && S_ISDIR(old.st_mode)) return FailureOf("replace", path, EISDIR).Text();
  ::unlink(temporary.c_str());
  OpenFile file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
  if (!file.IsOpen()) return FailureOf("create", temporary, errno).Text();
  // The mailer's permissions of the file it made hold for the new version.
  if (exists) (void)::fchmod(file.Handle(), old.st_mode & 0777);
  bool written = WriteAll(file.Handle(), bytes) && ::fsync(file.Handle()) == 0;
  const int error = errno;
  written = file.Close() && written;
  // The rename replaces whatever stands at `path` now, a link included; it
  // never writes through one.
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
  const std::string why = FailureOf(written ? "replace" : "write", written ? path : temporary, written ? errno : error).Text();
  ::unlink(temporary.c_str());
  return why;
}

void CleanLeftovers(const LeagueConfig& config) {
  SweepDeadTemporaries(".");
  SweepDeadTemporaries(kOutDirectory);
  SweepDeadTemporaries(kBadDirectory);
  // Packets staged for a mailer that no flow file names: a send ended
  // between staging one and handing it over. Left alone when a flow file
  // cannot be read.
  std::string named;
  for (const LeagueLink& link : config.links) {
    if (!link.outbox.empty()) {
      SweepDeadTemporaries(link.outbox);
      continue;
    }
    const std::string flow = FlowFileFor(link.flow, config.address, link.address);
    SweepDeadTemporaries(std::filesystem::path(flow).parent_path().string());
    // A busy flag of a killed send or mailer would keep the mailer off the
    // link until the next send: taken over and let go at once.
    if (ProcessGone(FlagOwner(BusyFileFor(flow)))) BusyFlag(BusyFileFor(flow), 0);
    std::string lines;
    if (ReadMailerFile(flow, lines)) return;
    named += lines;
  }
  std::error_code error;
  for (std::filesystem::directory_iterator it(kOutDirectory, error), end; !error && it != end; it.increment(error)) {
    const std::string leaf = it->path().filename().string();
    if (!leaf.ends_with(".qlp") || leaf.front() == '.') continue;
    if (named.find("/" + std::string(kOutDirectory) + "/" + leaf + "\n") == std::string::npos) ::unlink(it->path().c_str());
  }
}

std::optional<std::string> MoveFileWhole(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  if (errno != EXDEV) return FailureOf("move", from, errno).Text() + " to \"" + to + "\"";
  // Across file systems: a copy, whole or not at all. A file larger than
  // any packet stays where it is rather than be cut.
  std::error_code error;
  if (std::filesystem::file_size(from, error) > kMaxPacketSize || error)
    return FailureOf("move", from, EXDEV).Text() + " to \"" + to + "\"";
  std::string bytes;
  FileFailure failure;
  if (ReadWholeFile(from, kMaxPacketSize, bytes, failure) != WholeRead::Read) return failure.Text();
  if (auto refused = WriteMailerFile(to, bytes)) return refused;
  ::unlink(from.c_str());
  return std::nullopt;
}

namespace {

// Adds "^<staged>" to the node's flow file under its busy flag. Nothing in
// the outbound is written through a symbolic link.
std::optional<std::string> HandToFlow(const std::string& outbound, const std::string& flow, const std::string& staged,
                                      int busyWaitMs) {
  // The directories the address adds to the outbound: a point's ".pnt" and
  // another zone's outbound.
  std::string directory = std::filesystem::path(flow).parent_path().string();
  for (int level = 0; level < 2 && directory != outbound; ++level) {
    if (auto planted = PlantedLink(directory)) return planted;
    if (!directory.ends_with(".pnt")) break;
    directory = std::filesystem::path(directory).parent_path().string();
  }
  MakeParent(flow);
  const std::string busyName = BusyFileFor(flow);
  BusyFlag busy(busyName, busyWaitMs);
  if (!busy.Held()) {
    if (busy.Error() != EEXIST) return FailureOf("create", busyName, busy.Error()).Text();
    return "the mailer kept \"" + busyName + "\" busy" +
           (busy.Holder() > 0 ? " (process " + std::to_string(busy.Holder()) + ")" : std::string());
  }
  // What an earlier version, killed while writing the flow file, left.
  struct stat st;
  if (::lstat((flow + ".tmp").c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink((flow + ".tmp").c_str());
  std::string lines;
  if (auto refused = ReadMailerFile(flow, lines)) return refused;
  if (!lines.empty() && lines.back() != '\n') lines += "\n";
  lines += "^" + Absolute(staged) + "\n";
  return WriteMailerFile(flow, lines);
}

}  // namespace

std::optional<std::string> Deliver(const LeagueLink& link, const FtnAddress& own, const std::string& leaf,
                                   const std::string& bytes, int busyWaitMs) {
  std::string why;
  if (!MakeLeagueDirectories(why)) return why;
  const std::string staged = std::string(kOutDirectory) + "/" + leaf;
  if (auto refused = WriteMailerFile(staged, bytes)) return refused;
  if (!link.outbox.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(link.outbox, ignored);
    auto refused = MoveFileWhole(staged, link.outbox + "/" + leaf);
    if (refused) ::unlink(staged.c_str());
    return refused;
  }
  const std::string flow = FlowFileFor(link.flow, own, link.address);
  auto refused = HandToFlow(Trimmed(link.flow), flow, staged, busyWaitMs);
  if (refused) ::unlink(staged.c_str());
  return refused;
}

}  // namespace league
