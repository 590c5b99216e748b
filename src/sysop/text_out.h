// The tool's words on a sysop's terminal and in JSON: the door's files hold
// code page 437, the terminal and JSON want UTF-8.
#pragma once

#include <ostream>
#include <string>

namespace sysop {

// Where the tool writes, and in which form.
struct Output {
  std::ostream& out;
  std::ostream& err;
  bool json = false;
};

// The tool's exit codes.
enum ExitCode : int {
  kExitOk = 0,       // done; `check`: everything in order
  kExitProblem = 1,  // `check` found a problem, or the command could not be done
  kExitUsage = 2,    // the command line could not be understood
};

// A text of the door's files (code page 437) as UTF-8; the control range
// as the glyphs the door's screen shows for it.
std::string Utf8Of(const std::string& cp437);
// A name typed on the sysop's terminal as the door's files hold it: valid
// UTF-8 becomes code page 437 ('?' for what it lacks); anything else is
// taken byte for byte.
std::string Cp437Of(const std::string& typed);
// A JSON string literal of a code page 437 text.
std::string JsonString(const std::string& cp437);
// `text` padded with blanks to `width` characters (counted in code page
// 437, before it becomes UTF-8), or as it is when longer.
std::string Padded(const std::string& cp437, std::size_t width);

}  // namespace sysop
