/*
 * Edits the caller keys from the command line: sets or empties a password hash, or drops the kept
 * character-set answer. A typed name is first turned into code page 437, the form in which the
 * entries are compared. The password is read, checked and hashed before ChangeCallerKeys runs, so
 * a refusal up to that point leaves the keys untouched. The edit itself is a callback whose result
 * says whether it altered anything.
 */
#include "sysop/passwords.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "shell/caller_keys.h"
#include "shell/record_names.h"
#include "shell/password_hash.h"

namespace sysop {

namespace {

// One line of the standard input; on a terminal asked for on stderr with
// the echo off (and put back).
bool ReadSecretLine(std::istream& in, const std::string& prompt, std::string& line) {
  // Both tests matter: a stream other than std::cin must not touch the terminal's settings, and a
  // piped std::cin has no echo to turn off.
  const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::cerr << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed but not yet read, so type-ahead does not slip into the
    // password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool got = static_cast<bool>(std::getline(in, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter key was not echoed either, so the cursor still stands on the prompt's line.
    std::cerr << "\n";
  }
  // std::getline cuts at the line feed only; from piped CRLF text the carriage return would
  // otherwise become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return got;
}

}  // namespace

bool HasPassword(const std::string& name) {
  const std::optional<CallerKey> key = FindCallerKey(name);
  // An entry alone proves nothing: --clear empties the hash and leaves the entry, which also holds
  // the character-set answer.
  return key && !key->hash.empty();
}

int SetPassword(Output& output, const std::string& typedName, bool clear, std::istream& in) {
  const std::string name = Cp437Of(typedName);
  std::string tag, alias;
  if (SplitBoardCallerName(name, tag, alias)) {
    output.err << "quabbler-sysop: \"" << typedName << "\" is a caller of board " << tag
               << ", who logs in there; no password\n";
    return kExitProblem;
  }
  std::string hash;
  if (!clear) {
    std::string password, again;
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    if (!ReadSecretLine(in, "New password for " + typedName + ": ", password) || password.empty()) {
      output.err << "quabbler-sysop: no password given (one line on the standard input)\n";
      return kExitProblem;
    }
    if (terminal && (!ReadSecretLine(in, "The same again: ", again) || again != password)) {
      output.err << "quabbler-sysop: the two passwords did not match; nothing changed\n";
      return kExitProblem;
    }
    const std::optional<std::string> made = HashPassword(password);
    if (!made) {
      output.err << "quabbler-sysop: no hash could be made (out of memory); nothing changed\n";
      return kExitProblem;
    }
    hash = *made;
  }
  std::string problem;
  bool found = false;
  const bool written = ChangeCallerKeys(
      [&](std::vector<CallerKey>& keys) {
        for (CallerKey& key : keys) {
          if (!SameCallerName(key.name, name)) continue;
          found = true;
          // Clearing an entry whose hash is empty already changes nothing, and the callback says
          // so.
          if (key.hash == hash) return false;
          key.hash = hash;
          return true;
        }
        // Clearing a name without an entry must not create one.
        if (clear) return false;
        keys.push_back(CallerKey{name, hash, std::string()});
        return true;
      },
      problem);
  if (!written) {
    output.err << "quabbler-sysop: " << kCallerKeysName << " could not be changed: " << problem << "\n";
    return kExitProblem;
  }
  if (output.json) {
    output.out << "{\"name\":" << JsonString(name) << ",\"has_password\":" << (clear ? "false" : "true") << "}\n";
  } else if (clear) {
    output.out << "\"" << typedName << "\" " << (found ? "has no password now: they choose a new one at the next log-in"
                                                       : "had no password")
               << ".\n";
  } else {
    output.out << "\"" << typedName << "\" has a new password.\n";
  }
  return kExitOk;
}

int ClearCharset(Output& output, const std::string& typedName) {
  const std::string name = Cp437Of(typedName);
  std::string problem;
  bool found = false;
  const bool written = ChangeCallerKeys(
      [&](std::vector<CallerKey>& keys) {
        // Does not stop at the first match, so each entry of that name loses its answer; the
        // password hashes stay as they are.
        for (CallerKey& key : keys) {
          if (!SameCallerName(key.name, name) || key.charset.empty()) continue;
          found = true;
          key.charset.clear();
        }
        return found;
      },
      problem);
  if (!written) {
    output.err << "quabbler-sysop: " << kCallerKeysName << " could not be changed: " << problem << "\n";
    return kExitProblem;
  }
  if (output.json) {
    output.out << "{\"name\":" << JsonString(name) << ",\"charset_cleared\":" << (found ? "true" : "false") << "}\n";
  } else {
    output.out << "\"" << typedName << "\" "
               << (found ? "is asked again at the next log-on how the screens are drawn" : "had no answer kept") << ".\n";
  }
  return kExitOk;
}

}  // namespace sysop
