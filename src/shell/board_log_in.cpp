#include "shell/board_log_in.h"

#include "door/caller_name.h"
#include "door/door_state.h"
#include "shell/boards_ini.h"
#include "shell/caller_names.h"
#include "shell/log_in.h"
#include "shell/user_base.h"
#include "util/text.h"

namespace {

// Words from the network, fit for the log: no control bytes, bounded.
std::string Shown(const std::string& text) { return CutText(WithoutControlBytes(CleanCallerName(text)), 40); }

[[noreturn]] void Refuse(const platform::LineFacts& facts, const std::string& toCaller, const std::string& why) {
  RefuseCall(DoorName + ": " + toCaller,
             "rlogin Refused: from " + (facts.peerAddress.empty() ? std::string("?") : facts.peerAddress) +
                 ", user \"" + Shown(facts.serverUser) + "\" (" + why + ")");
}

// The alias as the record keeps it: cleaned as any name, upper-cased as
// the board callers' names of a drop file are, blanks at the ends gone.
std::string CleanAlias(const std::string& alias) {
  std::string cleaned = UpperCaseOf(CleanCallerName(alias));
  const std::size_t first = cleaned.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = cleaned.find_last_not_of(' ');
  return cleaned.substr(first, last - first + 1);
}

}  // namespace

void BoardLogIn(const platform::LineFacts& facts) {
  std::string tag, alias;
  if (!SplitBoardCallerName(facts.serverUser, tag, alias) || CleanAlias(alias).empty())
    Refuse(facts, "the user name must be [TAG]alias.", "no [TAG]alias");
  std::string problem;
  const std::vector<BoardEntry> boards = ReadBoardsIni(problem);
  const BoardEntry* board = FindBoard(boards, tag);
  if (board == nullptr)
    Refuse(facts, "this board is not known here.",
           "unknown board tag \"" + Shown(tag) + "\"" + (problem.empty() ? "" : "; " + problem));
  bool allowed = false;
  for (const AddressRange& range : board->allow) allowed = allowed || AddressInRange(facts.peerAddress, range);
  if (!allowed) Refuse(facts, "calls from this address are not allowed.", "address not allowed for " + board->tag);
  if (board->secret.size() < kBoardSecretMin)
    Refuse(facts, "this board is not set up here.", "the secret of " + board->tag + " is shorter than 16 characters");
  if (!SecretMatches(board->secret, facts.clientUser))
    Refuse(facts, "the board's secret is wrong.", "wrong secret for " + board->tag);
  CallerName = BoardCallerName(board->tag, CleanAlias(alias));
  if (board->minutes) DoorTimeLimit = *board->minutes;
}
