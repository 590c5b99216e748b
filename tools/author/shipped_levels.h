// What the author's tools play on: the fake platform with its virtual
// clock, a fresh run, nobody on the line, and the door's shipped levels file
// loaded in a scratch directory that lives as long as the object.
#pragma once

#include <filesystem>

#include "comm/serial.h"
#include "platform/fake_platform.h"
#include "search/level_search.h"
#include "shell/levels.h"
#include "testing/fresh_call.h"
#include "util/scratch_directory.h"

class ShippedLevels {
 public:
  ShippedLevels() {
    fake_.SetClock(1995, 7, 4, 12, 0, 0);
    ResetGameRooms(run_.run);
    ComPort = 0;
    run_.run.Settings().showMessages = false;  // the search plays with messages off
    if (!scratch_.Made()) return;
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(QUABBLER_SOURCE_DIR) / "data" / "Quabbler.Lvs", "Quabbler.Lvs",
                               error);
    loaded_ = !error;
    if (loaded_) LoadLevels();
  }

  bool Loaded() const { return loaded_; }
  // The run the tools hand to the search.
  LevelRun& Run() { return run_.run; }
  // The milliseconds the game has spent on the virtual clock.
  level_search::ElapsedMs Clock() {
    return [this] { return fake_.elapsedMs; };
  }

 private:
  ScratchDirectory scratch_{"quabbler-author-"};
  platform::FakePlatform fake_;
  TestRun run_;
  bool loaded_ = false;
};
