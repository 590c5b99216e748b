/*
 * Prints where the figure comes to rest near spikes while a level's walkthrough is replayed
 * command by command; it checks nothing. The level number comes from the environment variable L,
 * and the pauses in the walkthrough are ignored.
 */
#include <iostream>
#include <fstream>
#include <sstream>
#include <filesystem>
#include "game/game_test_fixture.h"
#include "game/level_search.h"
using namespace level_search;
class ZzDebug : public GameTest {};
TEST_F(ZzDebug, SpikeSpots) {
  std::filesystem::copy_file(std::filesystem::path(QUABBLER_SOURCE_DIR) / "data" / "Quabbler.Lvs", "Quabbler.Lvs");
  LoadLevels();
  ComPort = 0;
  UserRecord.ShowMessages = 0;
  const ElapsedMs clock = [this] { return fake.elapsedMs; };
  const int level = std::atoi(std::getenv("L"));
  StartLevelForSearch(level);
  uint64_t ms = 0;
  RunCommand(clock, 0, ms);
  std::ifstream in(std::string(QUABBLER_SOURCE_DIR) + "/maps/level" + std::to_string(level) + ".walk");
  std::string line; int n = 0;
  while (std::getline(in, line)) {
    // Counts comments and waits too, so the number printed is the line in the walkthrough.
    ++n;
    if (auto h = line.find('#'); h != std::string::npos) line.erase(h);
    std::istringstream w(line); std::string name; if (!(w >> name) || name == "wait") continue;
    char key = 0; for (char k : kPlayKeys) if (KeyName(k) == name) key = k;
    RunCommand(clock, key, ms);
    // The figure is three rows high, so r + 3 is the row it stands on.
    const int c = FigureColumn, r = FigureRow, feet = r + 3;
    if (r < 18) for (int side : {-1, 1}) {
      bool spikes = false;
      // Looks at two cells on each side: for column 20, 22 and 23 or 18 and 17.
      for (int x = c + side * 2; x != c + side * 4; x += side) if (MapBuffer.Cell(x, feet) == CellSpikes) spikes = true;
      if (spikes) std::cout << "line " << n << " " << name << " at (" << c << "," << r << ") spikes " << (side > 0 ? "right" : "left") << " on " << MapBuffer.MapTitle() << "\n";
    }
  }
}
