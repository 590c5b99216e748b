#include "league/delivery.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

// The node's busy flag, made the way BSO mailers make theirs (exclusive
// create); waits at most `waitMs` for another holder.
class BusyFlag {
 public:
  BusyFlag(const std::string& path, int waitMs) : path_(path) {
    for (int waited = 0;; waited += kStepMs) {
      const OpenFile flag(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (flag.IsOpen()) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        [[maybe_unused]] const ssize_t ignored = ::write(flag.Handle(), pid.data(), pid.size());
        held_ = true;
        return;
      }
      error_ = errno;
      if (errno != EEXIST || waited >= waitMs) return;
      platform::Sys().Pause(kStepMs);
    }
  }
  ~BusyFlag() {
    if (held_) ::unlink(path_.c_str());
  }
  bool Held() const { return held_; }
  int Error() const { return error_; }

 private:
  static constexpr int kStepMs = 50;
  std::string path_;
  bool held_ = false;
  int error_ = 0;
};

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (auto failure = WriteWholeFile(path, "." + Leaf(path) + "." + std::to_string(::getpid()) + ".tmp", bytes))
    return failure->Text();
  return std::nullopt;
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
  if (auto refused = WriteFileAtomically(to, bytes)) return refused;
  ::unlink(from.c_str());
  return std::nullopt;
}

std::optional<std::string> Deliver(const LeagueLink& link, const FtnAddress& own, const std::string& leaf,
                                   const std::string& bytes, int busyWaitMs) {
  std::string why;
  if (!MakeLeagueDirectories(why)) return why;
  const std::string staged = std::string(kOutDirectory) + "/" + leaf;
  if (auto refused = WriteFileAtomically(staged, bytes)) return refused;
  if (!link.outbox.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(link.outbox, ignored);
    auto refused = MoveFileWhole(staged, link.outbox + "/" + leaf);
    if (refused) ::unlink(staged.c_str());
    return refused;
  }
  const std::string flow = FlowFileFor(link.flow, own, link.address);
  MakeParent(flow);
  BusyFlag busy(BusyFileFor(flow), busyWaitMs);
  if (!busy.Held()) {
    ::unlink(staged.c_str());
    return busy.Error() == EEXIST ? "the mailer kept \"" + BusyFileFor(flow) + "\" busy"
                                  : FailureOf("create", BusyFileFor(flow), busy.Error()).Text();
  }
  std::string lines;
  FileFailure failure;
  if (ReadWholeFile(flow, kMaxPacketSize, lines, failure) == WholeRead::Failed) {
    ::unlink(staged.c_str());
    return failure.Text();
  }
  if (!lines.empty() && lines.back() != '\n') lines += "\n";
  lines += "^" + Absolute(staged) + "\n";
  if (auto refused = WriteWholeFile(flow, Leaf(flow) + ".tmp", lines)) {
    ::unlink(staged.c_str());
    return refused->Text();
  }
  return std::nullopt;
}

}  // namespace league
