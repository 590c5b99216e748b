// The platform of the sysop's tool: a program a sysop runs at a shell or
// the board runs from its event, with no caller and no screen of its own.
// The clocks are the machine's (the entries it logs carry the time of day);
// a pause sleeps; no key ever waits; the screen is a buffer nobody sees; and
// there is never a caller's line.
#pragma once

#include "platform/platform.h"

namespace platform {

class ToolPlatform final : public Platform {
 public:
  // Installs itself for its lifetime.
  ToolPlatform();
  ~ToolPlatform() override;
  ToolPlatform(const ToolPlatform&) = delete;
  ToolPlatform& operator=(const ToolPlatform&) = delete;

  ClockReading Now() override;
  int64_t UtcSeconds() override;
  int64_t MonotonicMs() override;
  void Pause(uint32_t ms) override;
  void Sleep(uint32_t ms) override;
  void IdleUntilInput(uint32_t ms) override { Pause(ms); }
  void IdleUntilLineInput(uint32_t ms) override { Pause(ms); }
  bool KeyWaiting() override { return false; }
  KeyStroke ReadKey() override { return KeyStroke{}; }
  TextScreen& Screen() override { return screen_; }
  void Beep() override {}
  void Tone(unsigned, uint32_t) override {}
  SerialDevice& Serial() override { return noLine_; }
  std::vector<std::string> Arguments() override { return {}; }
  std::optional<std::string> Environment(const std::string& name) override;
  void SetBreakHandler(std::function<void()>) override {}
  [[noreturn]] void Exit(int code) override;

 private:
  // A port that never opens: the tool calls nobody.
  class NoLine final : public SerialDevice {
   public:
    bool Initialize(int) override { return false; }
    void SetRate(long) override {}
    bool TrySend(uint8_t) override { return true; }
    void WaitUntilSent() override {}
    bool CharacterWaiting() override { return false; }
    uint8_t Receive() override { return 0; }
    bool Carrier() override { return false; }
    void PurgeInput() override {}
    void LowerDtr() override {}
    void Deinitialize() override {}
    std::string InitializeProblem() const override { return "the sysop's tool has no caller's line"; }
  };

  int64_t origin_;
  TextScreen screen_;
  NoLine noLine_;
};

}  // namespace platform
