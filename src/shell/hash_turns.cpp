#include "shell/hash_turns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

std::string TurnName(int turn) { return "PwHash" + std::to_string(turn) + ".Lck"; }

OpenFile OpenTurn(int turn) {
  return OpenFile(::open(TurnName(turn).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0660));
}

bool Lock(const OpenFile& file, int how) {
  int result;
  do {
    result = ::flock(file.Handle(), how);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

HashTurn::HashTurn() {
  // A free turn if there is one; else the wait is on one turn, chosen by
  // the process, so waiters spread over the turns.
  for (int turn = 0; turn < kHashesAtOnce; ++turn) {
    OpenFile file = OpenTurn(turn);
    if (!file.IsOpen()) return;
    if (Lock(file, LOCK_EX | LOCK_NB)) {
      file_ = std::move(file);
      held_ = turn;
      return;
    }
  }
  const int turn = static_cast<int>(::getpid() % kHashesAtOnce);
  OpenFile file = OpenTurn(turn);
  if (file.IsOpen() && Lock(file, LOCK_EX)) {
    file_ = std::move(file);
    held_ = turn;
  }
}
