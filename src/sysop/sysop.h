// quabbler-sysop: the sysop's maintenance tool for a door directory. It
// works through the door's own readers, writers and locks, so it is safe to
// run while nodes play.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sysop {

// Runs one command line (without the program's name): the answer on `out`,
// errors on `err`; the result is the exit code. The door directory becomes
// the current directory.
int RunSysop(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace sysop
