/*
 * Keeps one process-wide pointer, not owned, to the platform in use; Sys() aborts with a message
 * while it is null.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
Platform* installed = nullptr;
}  // namespace

Platform& Sys() {
  if (installed == nullptr) {
    std::fputs("quabbler: no platform installed\n", stderr);
    std::abort();
  }
  return *installed;
}

void Install(Platform* platform) { installed = platform; }

}  // namespace platform
