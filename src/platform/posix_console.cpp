// Placeholder console: headless. Replaced by the ncurses console.
#include "platform/posix_platform.h"

#include <unistd.h>

namespace platform {
namespace {
class HeadlessConsole : public Console {
 public:
  void Present(const TextScreen&) override {}
  bool KeyWaiting() override { return false; }
  KeyStroke ReadKey() override { for (;;) pause(); }
  int InputDescriptor() const override { return -1; }
  void Beep() override {}
  void Restore() override {}
};
}  // namespace

std::unique_ptr<Console> MakeConsole(bool) { return std::make_unique<HeadlessConsole>(); }
}  // namespace platform
