// The build with LeakSanitizer: the check it would make at a normal exit,
// made here. QUABBLER_TEST_LEAK leaks a block first, so that a test sees
// the check report it; only this build reads it.
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
#include <cstring>

#include "platform/leak_check.h"

namespace platform {
namespace {

// The only pointer to the block is dropped before the check runs: in a
// frame of its own, gone by then, and in a global cleared again.
char* volatile leakedBlock = nullptr;

[[gnu::noinline]] void LeakOnPurpose() {
  leakedBlock = static_cast<char*>(std::malloc(4096));
  if (leakedBlock != nullptr) std::memset(leakedBlock, 'L', 4096);
  leakedBlock = nullptr;
}

}  // namespace

void CheckForLeaks() {
  if (const char* leak = std::getenv("QUABBLER_TEST_LEAK"); leak != nullptr && *leak != '\0') LeakOnPurpose();
  __lsan_do_leak_check();
}

}  // namespace platform
