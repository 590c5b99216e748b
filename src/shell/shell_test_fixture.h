// The fixture of the shell's tests: a fresh temporary directory made
// current, a fake platform with a caller on COM1 (so the caller's bytes
// collect in serial.sent), the door armed with a long time limit, and the
// shell's state back to program start.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/input.h"
#include "door/status_line.h"
#include "platform/fake_platform.h"
#include "shell/levels.h"
#include "shell/user_base.h"
#include "util/clock.h"
#include "util/open_file.h"
#include "util/test_directory.h"

class ShellTest : public InTemporaryDirectory {
 protected:
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    ResetDoorLayer();
    ResetSerialState();
    ResetAnsiState();
    ScreenInit();
    ResetUserState();
    ResetLevelState();
    DoorName = "Quabbler";
    DoorVersion = "1.11";
    CallerName = "Test Caller";
    DoorTimeLimit = 600;
    ComputeEndTime();
    LastKeyTick = TickCount();
    ComPort = 1;
    EXPECT_TRUE(ComOpen(38400));
  }

  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  // The message of the log's last entry: the reason line after a fatal error.
  static std::string LastLogMessage() {
    const std::string log = ReadBytes("Quabbler.Log");
    const std::size_t end = log.rfind("\r\n");
    if (end == std::string::npos || end == 0) return std::string();
    const std::size_t before = log.rfind("\r\n", end - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 2;
    return log.substr(start, end - start);
  }

  // `name` in the test's directory, as a reason line names it.
  static std::string InHere(const std::string& name) { return (std::filesystem::current_path() / name).string(); }

  // Screen files whose whole content is their own name in angle brackets,
  // so a test sees which screen was sent and when.
  static void WriteScreens() {
    for (int n = 1; n <= 17; ++n) WriteBytes("QW" + std::to_string(n) + ".Ans", "<QW" + std::to_string(n) + ">");
  }

  // A levels file of `count` levels "<n>.1 0 0".
  static void WriteLevels(int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) text += std::to_string(n) + ".1 0 0\r\n";
    WriteBytes(kLevelsFileName, text);
  }

  // Keys typed one after another, each `gapMs` of virtual time after the
  // one before; the first comes `gapMs` from now. Keys typed later than a
  // wait starts survive its purge of keys typed ahead.
  void TypeKeys(const std::string& keys, uint64_t gapMs = 1000) {
    for (char key : keys) {
      scriptEnd_ = std::max(scriptEnd_, sys.elapsedMs) + gapMs;
      sys.PressKeyAt(scriptEnd_, static_cast<uint8_t>(key));
    }
  }

  // What the caller received from `from` on.
  std::string Sent(std::size_t from = 0) const { return sys.serial.sent.substr(std::min(from, sys.serial.sent.size())); }

  platform::FakePlatform sys;

 private:
  uint64_t scriptEnd_ = 0;
};

// Runs `action`, which must end the call through DoorFatal with `message`.
template <typename Action>
void ExpectFatal(platform::FakePlatform& sys, Action action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "expected the fatal error \"" << message << "\"";
  } catch (const platform::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 2);
    EXPECT_NE(sys.serial.sent.find("ERROR: " + message + "\r\n"), std::string::npos) << sys.serial.sent;
  }
}

// Whether another node could take the lock file `name` now (flock locks
// belong to an open file, so a second open in this process competes too).
inline bool LockFileIsFree(const std::string& name) {
  const OpenFile file(::open(name.c_str(), O_RDONLY));
  return !file.IsOpen() || ::flock(file.Handle(), LOCK_EX | LOCK_NB) == 0;
}

// The platform installed before the one being built; a base class of its
// own so that it is read before the fake platform installs itself.
struct PlatformBefore {
  platform::Platform* previous = &platform::Sys();
};

// A fake platform that runs `atExit` when the program ends, before the exit
// unwinds anything: what it sees is what other nodes see while a fatal
// error is shown and logged. Stands in for the fixture's platform while it
// lives, and puts that one back when it goes.
class ExitProbePlatform : private PlatformBefore, public platform::FakePlatform {
 public:
  explicit ExitProbePlatform(std::function<void()> atExit) : atExit_(std::move(atExit)) {
    serial.Initialize(1);  // the caller's line, open as on the fixture's platform
    serial.calls.clear();
  }
  ~ExitProbePlatform() override { platform::Install(previous); }
  [[noreturn]] void Exit(int code) override {
    atExit_();
    platform::FakePlatform::Exit(code);
  }

 private:
  std::function<void()> atExit_;
};
