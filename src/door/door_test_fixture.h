// What every door test starts from: a fake platform, program-start state in
// every room the door uses, and a fresh temporary directory as the current
// directory (the log, the drop files and the screen files live there).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/input.h"
#include "door/log.h"
#include "platform/fake_platform.h"
#include "util/clock.h"

using platform::ExitCodeOf;

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "door_test_XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    dir_ = pattern;
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);

    ResetSerialState();
    ResetAnsiState();
    ResetDoorLayer();
    ComPort = 0;
    ScreenInit();
    DoorName = "Quabbler";
    DoorVersion = "1.11";
    LastKeyTick = TickCount();  // as the start-up does: the silence starts now
  }

  ~DoorTest() override {
    std::filesystem::current_path(home_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A caller on COM1 with the (fake) driver initialised.
  void StartRemote() {
    ComPort = 1;
    ASSERT_TRUE(ComOpen(38400));
    ComSetFullQueueWatch(DoorWatchWhileSending);
    fake.serial.calls.clear();
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }


  // Moves the virtual clock to the first moment of tick `tick`.
  void AdvanceToTick(int32_t tick) {
    while (TickCount() < tick) fake.Advance(1);
  }

  // The cells of local row `row` from `column` on, `count` characters.
  std::string LocalText(int column, int row, int count) const {
    return fake.ScreenRow(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
  }

  platform::FakePlatform fake;
  std::filesystem::path dir_;
  std::filesystem::path home_;
};

inline std::string LogEntry(const std::string& dateAndTime, const std::string& message) {
  return std::string(kLogSeparator) + "\r\n" + dateAndTime + "\r\n" + message + "\r\n";
}
