#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  platform::PosixPlatform sys(argc, argv);
  sys.Exit(0);
}
