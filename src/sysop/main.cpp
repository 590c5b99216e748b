// quabbler-sysop: the maintenance tool installed beside the door.
#include <iostream>
#include <string>
#include <vector>

#include "sysop/sysop.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int code = sysop::RunSysop(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
