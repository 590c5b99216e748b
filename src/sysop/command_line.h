// The tool's command line: `quabbler-sysop [--dir DIR] [--json] COMMAND ...`.
// Options may stand anywhere; everything else is the command and its
// arguments.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sysop {

enum class Command { Help, List, Show, Reset, Delete, Merge, TopTen, TopTenReset, Bulletins, Check, League, Password, Charset };

struct Request {
  Command command = Command::Help;
  std::string name;              // show, reset, delete, merge: as typed; league: send, toss, show or check
  std::string directory = ".";   // the door directory
  bool json = false;
  bool clear = false;            // password, charset: --clear
  std::vector<std::string> arguments;               // league add-board, join: what follows the word
  std::map<std::string, std::string> settings;      // league add-board, join: --league NAME and the like
  bool flow = false;                                // league add-board, join: --flow
};

// The options that `league add-board` and `league join` take with a value.
bool IsLeagueSetting(const std::string& option);

// The request, or an error text that says what could not be understood.
bool ParseCommandLine(const std::vector<std::string>& arguments, Request& request, std::string& error);

// The --help text.
std::string HelpText();

}  // namespace sysop
