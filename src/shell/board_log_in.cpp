#include "shell/board_log_in.h"

#include "door/clean_name.h"
#include "door/door_state.h"
#include "shell/boards_ini.h"
#include "shell/record_names.h"
#include "shell/log_in.h"
#include "shell/user_base.h"
#include "util/text.h"

namespace {

// Words from the network, fit for the log: no control bytes, bounded.
std::string Shown(const std::string& text) { return CutText(WithoutControlBytes(CleanCallerName(text)), 40); }

// `named` is the user name that holds "[TAG]alias" (empty when neither
// does): the only one the log may show.
[[noreturn]] void Refuse(const platform::LineFacts& facts, const std::string& named, const std::string& toCaller,
                         const std::string& why) {
  RefuseCall(DoorName + ": " + toCaller,
             "rlogin Refused: from " + (facts.peerAddress.empty() ? std::string("?") : facts.peerAddress) +
                 (named.empty() ? std::string() : ", user \"" + Shown(named) + "\"") + " (" + why + ")");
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

bool IsBoardCaller(const std::string& name) {
  std::string tag, alias;
  return SplitBoardCallerName(name, tag, alias) && !CleanAlias(alias).empty();
}

bool AddressAllowed(const BoardEntry& board, const std::string& address, bool narrowOnly) {
  for (const AddressRange& range : board.allow)
    if ((!narrowOnly || RangeIsNarrow(range)) && AddressInRange(address, range)) return true;
  return false;
}

// The board's proof, as its section asks for it; `other` is the user name
// that is not "[TAG]alias".
void CheckProof(const platform::LineFacts& facts, const std::string& named, const BoardEntry& board,
                const std::string& other) {
  switch (board.proof) {
    case BoardProof::Secret:
      if (!AddressAllowed(board, facts.peerAddress, false))
        Refuse(facts, named, "calls from this address are not allowed.", "address not allowed for " + board.tag);
      if (board.secret.size() < kBoardSecretMin)
        Refuse(facts, named, "this board is not set up here.",
               "the secret of " + board.tag + " is shorter than 16 characters");
      if (!SecretMatches(board.secret, other))
        Refuse(facts, named, "the board's secret is wrong.", "wrong secret for " + board.tag);
      return;
    case BoardProof::Address:
      // A range wider than a few addresses proves nothing of one board.
      if (!AddressAllowed(board, facts.peerAddress, true))
        Refuse(facts, named, "calls from this address are not allowed.",
               "address not allowed for " + board.tag + " (Proof=address takes ranges of at most " +
                   std::to_string(1 << kAddressProofWidestBits) + " addresses)");
      return;
    case BoardProof::Ssh:
      if (board.account.empty())
        Refuse(facts, named, "this board is not set up here.", "no Account= for " + board.tag + " (Proof=ssh)");
      if (facts.peerAccount != board.account)
        Refuse(facts, named, "this call did not come through the board's SSH account.",
               "not from the account " + Shown(board.account) + " of " + board.tag +
                   (facts.peerAccount.empty() ? std::string(" (no local account opened it)")
                                              : " (opened by " + Shown(facts.peerAccount) + ")"));
      return;
    case BoardProof::Unknown: break;
  }
  Refuse(facts, named, "this board is not set up here.", "Proof= of " + board.tag + " is not secret, address or ssh");
}

}  // namespace

void BoardLogIn(const platform::LineFacts& facts) {
  // The usual order first; a board that sends the two reversed is told by
  // where the "[TAG]alias" stands.
  const bool reversed = !IsBoardCaller(facts.serverUser) && IsBoardCaller(facts.clientUser);
  const std::string& named = reversed ? facts.clientUser : facts.serverUser;
  const std::string& other = reversed ? facts.serverUser : facts.clientUser;
  std::string tag, alias;
  if (!IsBoardCaller(named) || !SplitBoardCallerName(named, tag, alias))
    Refuse(facts, std::string(), "the user name must be [TAG]alias.", "no [TAG]alias");
  const std::string cleaned = CleanAlias(alias);
  // A record holds so much of "[TAG]ALIAS": a longer one is never cut into
  // another caller's name.
  if (tag.size() + cleaned.size() + 2 > kUserNameMax)
    Refuse(facts, named, "the alias is too long.",
           "\"[" + Shown(tag) + "]\" and the alias are longer than the " + std::to_string(kUserNameMax) +
               " characters of a record");
  std::string problem;
  const std::vector<BoardEntry> boards = ReadBoardsIni(problem);
  const BoardEntry* board = FindBoard(boards, tag);
  if (board == nullptr)
    Refuse(facts, named, "this board is not known here.",
           "unknown board tag \"" + Shown(tag) + "\"" + (problem.empty() ? "" : "; " + problem));
  CheckProof(facts, named, *board, other);
  CallerName = BoardCallerName(board->tag, cleaned);
  if (board->minutes) DoorTimeLimit = *board->minutes;
}
