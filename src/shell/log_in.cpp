#include "shell/log_in.h"

#include <sodium.h>
#include <strings.h>

#include <algorithm>

#include "comm/serial.h"
#include "door/clean_name.h"
#include "door/door_state.h"
#include "door/input.h"
#include "door/line_reader.h"
#include "door/log.h"
#include "door/output.h"
#include "platform/platform.h"
#include "shell/board_log_in.h"
#include "shell/caller_keys.h"
#include "shell/record_names.h"
#include "shell/log_in_guard.h"
#include "shell/password_hash.h"
#include "shell/user_base.h"
#include "util/options.h"
#include "util/text.h"

namespace {

constexpr std::size_t kPasswordMax = 64;
constexpr std::size_t kPasswordMin = 6;
constexpr int kWrongPasswordsPerCall = 3;
// Names asked for before the call is let go (blank or refused names).
constexpr int kNameTriesPerCall = 10;
constexpr int64_t kCharsetAnswerWaitMs = 1500;
// How long a caller whose kept character set is used may take to ask for
// the question again.
constexpr int64_t kCharsetChangeWaitMs = 3000;

const char* const kPrompt = "\x1b[0;1;36m";
const char* const kPlain = "\x1b[0;37m";
const char* const kWarning = "\x1b[0;1;31m";

void Say(const std::string& text) { DoorWrite(std::string(kPlain) + text + "\r\n"); }

std::string Ask(const std::string& prompt, std::size_t max, bool hidden) {
  DoorWrite(std::string(kPrompt) + prompt + "\x1b[0;1;37m");
  return DoorReadLine(max, hidden);
}

void LogFailure(const std::string& name, const std::string& why) {
  DoorLog(CutText("Log-in Failure: " + name + " from " + CallerSource() + " (" + why + ")"));
}

// A password typed is kept no longer than it is needed.
void Forget(std::string& password) {
  sodium_memzero(password.data(), password.size());
  password.clear();
}

// True when a caller of a board that runs the door itself, or one sent by
// a board, already has the name: a record of it with no password.
bool NameHeldByBoardCaller(const std::string& name) {
  UserBaseContents contents;
  if (ReadUserBase(contents) == UserBaseRead::Unreadable) return true;  // never take a name unseen
  for (const UserRecordData& record : contents.records) {
    std::string tag, alias;
    if (SameCallerName(record.Name, name)) return true;
    if (SplitBoardCallerName(record.Name, tag, alias) && SameCallerName(alias, name)) return true;
  }
  return false;
}

std::string MinutesText(int64_t ms) {
  const long minutes = static_cast<long>((ms + 59999) / 60000);
  return DecimalText(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// A try the guard will not have: the call ends, and the log says why.
[[noreturn]] void RefuseTry(const std::string& name, const TryVerdict& verdict) {
  if (verdict.kind == TryVerdict::Kind::Busy) {
    LogFailure(name, "the guard is busy: " + verdict.why);
    RefuseCall(std::string(kWarning) + "The door cannot take log-ins just now. Please try again later.",
               "Log-in Refused: " + name + " from " + CallerSource() + " (guard busy)");
  }
  LogFailure(name, verdict.why);
  RefuseCall(std::string(kWarning) + "Too many wrong passwords: try again in " + MinutesText(verdict.waitMs) + ".",
             "Log-in Refused: " + name + " from " + CallerSource() + " (" + verdict.why + ")");
}

// Waits out the guard's wait, or ends the call when there is no try to
// have. `take`: the try is counted now (the check follows at once);
// otherwise the guard is only asked, before the prompt.
void AwaitTry(const std::string& name, bool take) {
  for (;;) {
    const TryVerdict verdict = take ? TakeLogInTry(name, CallerSource()) : PreviewLogInTry(name, CallerSource());
    if (verdict.kind == TryVerdict::Kind::Granted) return;
    if (verdict.kind != TryVerdict::Kind::Wait) RefuseTry(name, verdict);
    const int64_t seconds = (verdict.waitMs + 999) / 1000;
    Say("Please wait " + DecimalText(static_cast<long>(seconds)) + (seconds == 1 ? " second..." : " seconds..."));
    DoorWaitMs(verdict.waitMs);
    if (!take) return;
  }
}

// A known name: its password. True once it was right; the call's last
// wrong try ends the call. The guard is asked before the prompt and again
// once the password is typed: a name locked meanwhile is refused, and the
// try is counted before the password is checked, so that no number of
// calls at once gets more checks than one caller.
bool GivePassword(const CallerKey& key, int& wrong) {
  AwaitTry(key.name, false);
  std::string password = Ask("Password: ", kPasswordMax, true);
  AwaitTry(key.name, true);
  const bool right = PasswordMatches(key.hash, password);
  Forget(password);
  if (right) {
    NoteRightPassword(key.name, CallerSource());
    return true;
  }
  LogFailure(key.name, "wrong password");
  ++wrong;
  if (wrong >= kWrongPasswordsPerCall)
    RefuseCall(std::string(kWarning) + "Wrong password. Goodbye.",
               "Log-in Refused: " + key.name + " from " + CallerSource() + " (" +
                   DecimalText(kWrongPasswordsPerCall) + " wrong passwords)");
  Say(std::string(kWarning) + "Wrong password.");
  return false;
}

// The guard's word on a new name from this caller's address: true when
// granted; a refusal is said and logged, and the call goes on (a known
// name may still be given).
bool MayMakeNewName(const std::string& name) {
  const TryVerdict verdict = TakeNewNameFrom(CallerSource());
  if (verdict.kind == TryVerdict::Kind::Granted) return true;
  DoorLog(CutText("Registration Refused: " + name + " from " + CallerSource() + " (" + verdict.why + ")"));
  Say(verdict.kind == TryVerdict::Kind::Busy ? "No new names can be made just now. Please try again later."
                                             : "No more new names from here for now: try again in " +
                                                   MinutesText(verdict.waitMs) + ".");
  return false;
}

// A new name: a password chosen and typed again. True once registered.
bool Register(const std::string& name, bool cleared) {
  Say("\"" + name + (cleared ? "\" has no password now." : "\" is a new name."));
  std::string first = Ask("Choose a password (" + DecimalText(static_cast<long>(kPasswordMin)) +
                              " or more characters): ",
                          kPasswordMax, true);
  if (first.size() < kPasswordMin) {
    Forget(first);
    Say("That is too short.");
    return false;
  }
  std::string again = Ask("The same password again: ", kPasswordMax, true);
  const bool same = again == first;
  Forget(again);
  if (!same) {
    Forget(first);
    Say("The two did not match.");
    return false;
  }
  if (!cleared && !MayMakeNewName(name)) {
    Forget(first);
    return false;
  }
  const std::optional<std::string> hash = HashPassword(first);
  Forget(first);
  if (!hash) DoorFatal("Can't Make A Password Hash!", "out of memory");
  bool taken = false;
  std::string problem;
  const bool written = ChangeCallerKeys(
      [&](std::vector<CallerKey>& keys) {
        for (CallerKey& key : keys) {
          if (!SameCallerName(key.name, name)) continue;
          // A name whose password the sysop cleared chooses a new one.
          if (!key.hash.empty()) taken = true;
          if (taken) return false;
          key.hash = *hash;
          return true;
        }
        keys.push_back(CallerKey{name, *hash, std::string()});
        return true;
      },
      problem);
  if (!written) DoorFatal("Can't Write \"" + std::string(kCallerKeysName) + "\"!", problem);
  if (taken) {
    Say("Someone took that name a moment ago.");
    return false;
  }
  DoorLog(CutText("New Caller: " + name + " from " + CallerSource()));
  // The place a name was made from is its owner's.
  NoteOwnersPlace(name, CallerSource());
  return true;
}

// The name's line of the password file. A file that cannot be read (one
// past its limit among them) ends the call with the reason: a known name
// must never pass for a new one.
std::optional<CallerKey> KnownCallerKey(const std::string& name) {
  std::vector<CallerKey> keys;
  std::string problem;
  if (!ReadCallerKeys(keys, problem)) DoorFatal("Can't Read \"" + std::string(kCallerKeysName) + "\"!", problem);
  for (const CallerKey& key : keys)
    if (SameCallerName(key.name, name)) return key;
  return std::nullopt;
}

bool OptionWord(const std::string& word) {
  for (const std::string& argument : platform::Sys().Arguments())
    if (strcasecmp(argument.c_str(), ("/" + word).c_str()) == 0) return true;
  const std::optional<std::string> environment = platform::Sys().Environment("C_" + word);
  return environment && !environment->empty() && *environment != "0";
}

// What the caller's terminal shows, asked once: a line with the same
// glyphs in both character sets, one of which shows right.
bool AskCharsetIsUtf8() {
  const std::string glyphs = "\xC9\xCD\xBB \xB0\xB1\xB2 \x03\x04";  // ╔═╗ ░▒▓ ♥♦
  DoorWrite(std::string(kPrompt) + "Which line looks right?\r\n");
  DoorWrite(std::string(kPlain) + "  1) " + glyphs + "   (code page 437)\r\n");
  // The UTF-8 form goes to the caller alone: the local screen draws code
  // page 437.
  const std::string utf8Form = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 \xE2\x99\xA5\xE2\x99\xA6";
  DoorWrite("  2) ");
  for (const char c : utf8Form) ComSendChar(static_cast<uint8_t>(c));
  DoorWrite("   (UTF-8)\r\n");
  DoorWrite(std::string(kPrompt) + "1 or 2: \x1b[0;1;37m");
  for (;;) {
    while (!DoorKeyPressed()) {
      DoorWatch();
      DoorSleepUntil(DoorNextDueMs());
    }
    const uint8_t key = DoorReadKey();
    if (key != '1' && key != '2') continue;
    DoorWrite(std::string(1, static_cast<char>(key)) + "\r\n");
    // One key answers; an Enter typed after it out of habit is part of it.
    if (DoorKeyPressed()) {
      const uint8_t next = DoorReadKey();
      if (next != '\r' && next != '\n') ComPurgeInput();
    }
    return key == '2';
  }
}

// A caller whose answer was kept may have answered wrong, or call from
// another terminal today: one line in plain ASCII (alike in both sets)
// offers the question again for a moment. True when the caller takes it.
bool CharsetChangeWanted() {
  DoorWrite(std::string(kPlain) + "Press C to choose how the screens are drawn, any other key to go on.\r\n");
  const int64_t due = platform::Sys().MonotonicMs() + kCharsetChangeWaitMs;
  while (platform::Sys().MonotonicMs() < due) {
    if (DoorKeyPressed()) {
      const uint8_t key = DoorReadKey();
      return key == 'c' || key == 'C';
    }
    DoorWatch();
    DoorSleepUntil(std::min(due, DoorNextDueMs()));
  }
  return false;
}

// QUABBLER_CHARSET chooses for every caller.
bool CharsetForced() { return !platform::Sys().Environment("QUABBLER_CHARSET").value_or("").empty(); }

// The telnet client's answers about its terminal, waited for a moment at
// most (a client answers within a round trip; one that does not answer at
// all is not waited for longer). A key from the caller ends the wait.
void AwaitCharsetAnswers() {
  const int64_t due = platform::Sys().MonotonicMs() + kCharsetAnswerWaitMs;
  while (ComLineFacts().askingCharset && platform::Sys().MonotonicMs() < due && !DoorKeyPressed()) {
    DoorWatch();
    DoorSleepUntil(std::min(due, DoorNextDueMs()));
  }
}

}  // namespace

bool LogInRequested() { return OptionWord("LOGIN"); }

std::string CallerSource() {
  const std::string peer = ComLineFacts().peerAddress;
  if (!peer.empty()) return peer;
  const std::optional<std::string> ssh = platform::Sys().Environment("SSH_CLIENT");
  if (ssh && !ssh->empty()) {
    const std::string address = WithoutControlBytes(ssh->substr(0, ssh->find(' ')));
    if (!address.empty()) return CutText(address, 64);
  }
  return "local";
}

[[noreturn]] void RefuseCall(const std::string& toCaller, const std::string& logged) {
  DoorWrite("\x1b[0m" + toCaller + "\x1b[0m\r\n");
  ComFlushOutput();
  if (ComPort != 0) ComClose();
  ComPort = 0;
  DoorLog(CutText(logged));
  DoorEndProgram(ExitPortFailure);
}

void RunLogIn() {
  DoorClearScreen();
  Say(DoorName + ": log in with your name, or choose one if you are new here.");
  int wrong = 0;
  for (int tries = 0; tries < kNameTriesPerCall; ++tries) {
    std::string why;
    const std::string name = LogInName(Ask("Your name: ", kLogInNameMax + 10, false), why);
    if (name.empty()) {
      Say(why);
      continue;
    }
    const std::optional<CallerKey> key = KnownCallerKey(name);
    if (key && !key->hash.empty()) {
      while (!GivePassword(*key, wrong)) {
      }
      CallerName = key->name;
      return;
    }
    if (key) {  // the sysop cleared its password: the caller chooses a new one
      if (!Register(key->name, true)) continue;
      CallerName = key->name;
      return;
    }
    if (NameHeldByBoardCaller(name)) {
      Say("That name belongs to a caller of a board. Please choose another.");
      continue;
    }
    if (!Register(name, false)) continue;
    CallerName = name;
    return;
  }
  RefuseCall("Goodbye.", "Log-in Refused: from " + CallerSource() + " (no name given)");
}

void LogInCaller() {
  // A telnet client is asked what its terminal shows at once; the answer
  // comes while the caller logs in, or is waited for a moment below.
  if (!CharsetForced()) ComAskCallerCharset();
  const platform::LineFacts facts = ComLineFacts();
  if (facts.rlogin) {
    BoardLogIn(facts);
    ChooseCallerCharset(CallerName, true);
  } else if (LogInRequested()) {
    RunLogIn();
    ChooseCallerCharset(CallerName, true);
  } else {
    ChooseCallerCharset(CallerName, false);
  }
}

void ChooseCallerCharset(const std::string& recordName, bool mayAsk) {
  if (CharsetForced()) return;
  AwaitCharsetAnswers();
  const platform::LineFacts facts = ComLineFacts();
  if (facts.charset != platform::LineFacts::Charset::Unknown) {
    ComSetCallerUtf8(facts.charset == platform::LineFacts::Charset::Utf8);
    return;
  }
  if (ComPort == 0 || !mayAsk) return;
  if (const std::optional<CallerKey> key = FindCallerKey(recordName); key && !key->charset.empty()) {
    ComSetCallerUtf8(key->charset == "utf8");
    if (!CharsetChangeWanted()) return;
  }
  const bool utf8 = AskCharsetIsUtf8();
  ComSetCallerUtf8(utf8);
  std::string problem;
  // An answer that cannot be kept is asked again next time; nothing more.
  (void)ChangeCallerKeys(
      [&](std::vector<CallerKey>& keys) {
        for (CallerKey& key : keys)
          if (SameCallerName(key.name, recordName)) {
            key.charset = utf8 ? "utf8" : "cp437";
            return true;
          }
        keys.push_back(CallerKey{recordName, std::string(), utf8 ? "utf8" : "cp437"});
        return true;
      },
      problem);
}
