// What every fuzz target shares: one fake platform for the whole process, a
// private scratch directory as the current directory (the readers work on
// real files there), program-start state before each input, and a check that
// stops the run with a message when an invariant breaks.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "platform/fake_platform.h"

namespace fuzz {

// An invariant that does not hold is a finding: print it and abort, so that
// libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, what)                                                 \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", what, __FILE__, __LINE__); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The process-wide fake platform and scratch directory, made on first use.
inline platform::FakePlatform& Fake() {
  static platform::FakePlatform* fake = [] {
    static char pattern[] = "/tmp/quabbler-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    std::filesystem::current_path(made);
    // Gone when the run ends (a finding's input is kept by libFuzzer).
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path("/", ignored);
      std::filesystem::remove_all(pattern, ignored);
    });
    auto* p = new platform::FakePlatform();
    // The idle count runs on across inputs; a loop that never ends is
    // libFuzzer's time-out to report.
    p->idleLimitMs = ~0ull;
    return p;
  }();
  platform::Install(fake);
  return *fake;
}

// Program-start state in the rooms below the game, and a clean fake.
inline void ResetLowerRooms() {
  platform::FakePlatform& fake = Fake();
  // The same start for every input, so that a finding replays.
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  while (fake.KeyWaiting()) fake.ReadKey();
  fake.arguments.clear();
  fake.environment.clear();
  fake.serial = platform::FakeSerial{};
  fake.serial.clock = &fake.elapsedMs;
  fake.screen = platform::TextScreen{};
  fake.pauses.clear();
  fake.tones.clear();
  ResetSerialState();
  ResetAnsiState();
  ResetDoorLayer();
  ScreenInit();
  DoorName = "Quabbler";
  DoorVersion = "1.11";
}

// The fuzzer's bytes as one file of the scratch directory.
inline void WriteFile(const std::string& name, const uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void RemoveFile(const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(name, ignored);
}

inline std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits the input at the first byte `separator`: the part before it is
// returned, the rest stays in `data`/`size`.
inline std::string TakeUntil(const uint8_t*& data, std::size_t& size, uint8_t separator) {
  std::string part;
  while (size > 0) {
    const uint8_t byte = *data++;
    --size;
    if (byte == separator) break;
    part.push_back(static_cast<char>(byte));
  }
  return part;
}

}  // namespace fuzz
