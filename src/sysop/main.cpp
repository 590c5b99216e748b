// quabbler-sysop: the maintenance tool installed beside the door.
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix_tool_platform.h"
#include "sysop/sysop.h"

int main(int argc, char** argv) {
  // The machine's clocks for the whole run: the log's entries and the
  // league's times read them.
  platform::ToolPlatform platform;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int code = sysop::RunSysop(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
