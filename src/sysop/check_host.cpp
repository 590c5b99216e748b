// The check of the host's files, when the door directory has them:
// "Boards.Ini" (each board able to send callers) and "Quabbler.Pwd" (the
// door's user alone may read it, and it holds only hashes).
#include <pwd.h>
#include <sys/stat.h>

#include <set>
#include <strings.h>

#include "shell/boards_ini.h"
#include "shell/caller_keys.h"
#include "shell/record_names.h"
#include "sysop/door_check.h"
#include "util/file.h"
#include "util/text.h"

namespace sysop {

namespace {

void Note(CheckReport& report, const std::string& what, const std::string& fix) {
  report.problems.push_back({kBoardsIniName, 0, what, fix});
}

// What the board's proof needs: a secret, narrow addresses, an account.
void CheckProof(CheckReport& report, const BoardEntry& board, const std::string& section) {
  // Each kind of proof is held only to what it needs itself. The Allow= list as a whole is looked
  // at by CheckBoardsIni.
  switch (board.proof) {
    case BoardProof::Secret:
      if (board.secret.size() < kBoardSecretMin)
        Note(report,
             section + ": a secret of " + std::to_string(board.secret.size()) +
                 " characters lets no call in (16 or more are needed)",
             "Secret= a long random text, the same as the board's rlogin client user name");
      break;
    case BoardProof::Address:
      // Each range is judged by itself, so one that is too wide does not speak against a narrow
      // one beside it. With a limit of 8 addresses a /29 passes, while a /28 with its 16 is named.
      for (const AddressRange& range : board.allow)
        if (!RangeIsNarrow(range))
          Note(report,
               section + ": Allow= " + range.text + " holds more than " +
                   std::to_string(1 << kAddressProofWidestBits) +
                   " addresses, which proves no one board: Proof=address lets no call in from it",
               "Allow= the board's own addresses, or Proof=secret or Proof=ssh");
      break;
    case BoardProof::Ssh:
      // The empty name is tested first, so that a forgotten Account= gets its own advice and is
      // not looked up as an account.
      if (board.account.empty())
        Note(report, section + ": Proof=ssh without Account= lets no call in",
             "Account= the board's own OpenSSH account on this machine (see docs/host.md)");
      else if (::getpwnam(board.account.c_str()) == nullptr)
        Note(report, section + ": Account=" + board.account + " is no account on this machine: no call comes through it",
             "useradd the board's account (see docs/host.md), or Account= its name");
      break;
    case BoardProof::Unknown:
      Note(report, section + ": Proof=" + board.proofText + " lets no call in", "Proof=secret, address or ssh");
      break;
  }
}

}  // namespace

// A file that is not there is no problem, and nothing is reported as checked. If the reader
// refuses the file as a whole, that one problem is noted and the boards are not looked at.
void CheckBoardsIni(CheckReport& report) {
  if (!FileExists(kBoardsIniName)) return;
  std::string problem;
  const std::vector<BoardEntry> boards = ReadBoardsIni(problem);
  if (!problem.empty()) {
    struct stat st {};
    // The mask 077 keeps the bits of the group and of all others: mode 0640 leaves 040, so the
    // file is open, and 0600 leaves 0. This picks the advice, to close an open file or to make a
    // closed one readable.
    const bool open = ::stat(kBoardsIniName, &st) == 0 && (st.st_mode & 077) != 0;
    Note(report, problem + (open ? ": the door lets no board in until it is closed" : ""),
         open ? std::string("chmod 600 ") + kBoardsIniName : std::string("make it readable by the door's user"));
    return;
  }
  std::set<std::string> tags;
  for (const BoardEntry& board : boards) {
    const std::string section = "[Board " + board.tag + "]";
    // Tags are compared in upper case, so [Board dove] repeats [Board DOVE]. The repeated section
    // is still checked below, and its own faults are named too.
    if (!tags.insert(UpperCaseOf(board.tag)).second)
      Note(report, section + " a second time: the first one counts", "give each board a tag of its own");
    CheckProof(report, board, section);
    // A board proved by ssh is known by its account and may leave Allow= out; the other proofs
    // need an address.
    if (board.allow.empty() && board.proof != BoardProof::Ssh)
      Note(report, section + ": no Allow= address lets no call in",
           "Allow= the address (or CIDR range) the board connects from");
    for (const std::string& bad : board.badAllow)
      Note(report, section + ": Allow= \"" + bad + "\" is no address",
           "an IPv4 or IPv6 address, or one with /prefix (192.0.2.0/24)");
    for (const AddressRange& range : board.allow)
      if (const std::string ipv4 = MappedIpv4Form(range); !ipv4.empty())
        Note(report,
             section + ": Allow= " + range.text + " never matches: IPv4 callers are matched by their IPv4 address",
             "Allow=" + ipv4);
  }
  report.checked.push_back(std::string(kBoardsIniName) + ": " + std::to_string(boards.size()) + " board(s)");
}

void CheckCallerKeys(CheckReport& report) {
  if (!FileExists(kCallerKeysName)) return;
  struct stat st {};
  // Open permissions are noted, but unlike with the boards file the check goes on to the entries.
  if (::stat(kCallerKeysName, &st) == 0 && (st.st_mode & 077) != 0)
    report.problems.push_back({kCallerKeysName, 0, "others than the door's user may read or write it",
                               std::string("chmod 600 ") + kCallerKeysName});
  std::vector<CallerKey> keys;
  std::string problem;
  if (!ReadCallerKeys(keys, problem)) {
    report.problems.push_back({kCallerKeysName, 0, problem, "make it readable by the door's user"});
    return;
  }
  int withPassword = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // An entry without a hash is a caller with no password, who may have only a character set
    // here. It counts as a caller but not among those with a password.
    if (keys[i].hash.empty()) continue;
    // Looks at the start of the hash only, so a damaged hash behind a right prefix is not noticed
    // here.
    if (keys[i].hash.rfind("$argon2id$", 0) != 0) {
      report.problems.push_back({kCallerKeysName, static_cast<int>(i + 1),
                                 "the password of \"" + keys[i].name + "\" is not an Argon2id hash: no log-in matches it",
                                 "quabbler-sysop password \"" + keys[i].name + "\""});
      continue;
    }
    ++withPassword;
  }
  report.checked.push_back(std::string(kCallerKeysName) + ": " + std::to_string(keys.size()) + " caller(s), " +
                           std::to_string(withPassword) + " with a password");
}

}  // namespace sysop
