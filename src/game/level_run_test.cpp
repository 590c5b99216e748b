#include "game/level_run.h"

#include "game/game_loop.h"
#include "game/play_output.h"
#include "game/play_screen.h"
#include "testing/game_test_fixture.h"

namespace {

// What a run drew and how long it paused, kept apart from the door's line.
class RecordingOutput final : public PlayOutput {
 public:
  void Write(const std::string& text) override { written += text; }
  void GotoXY(int column, int row) override {
    written += ESC + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  void Pause(uint32_t ms) override { pausedMs += ms; }
  void ShowRemoteClock(bool shown) override { clockShown = shown; }
  void WatchLine() override {}
  bool KeyWaiting() override { return false; }
  bool DrainLine() override { return false; }

  std::string written;
  uint64_t pausedMs = 0;
  bool clockShown = true;
};

// Two runs side by side: each on a floor of its own, with its own output and
// kill counts, stepped in turn by the keys of one call.
class TwoRunsTest : public GameTest {
 protected:
  struct Side {
    RecordingOutput output;
    KillCounts kills{};
    SysopMapTable sysopMaps;
    LevelRun run;
    explicit Side(int16_t level) : run(level, LevelEntry{}, RunSettings{}, kills, output, sysopMaps) {}
  };

  static void LayFloor(Side& side, int column, int floorRow, int ammo) {
    FillRow(side.run.Map, floorRow, CellWallDouble);
    side.run.Map.SetStartColumn(static_cast<uint8_t>(column));
    side.run.Map.SetStartRow(static_cast<uint8_t>(floorRow - 3));
    side.run.Ammo = static_cast<int16_t>(ammo);
    DrawPlayScreen(side.run, FigurePlace::MapStart);
  }

  // One game step of `side` with `key` pressed.
  void Step(Side& side, char key) {
    fake.PressKey(static_cast<uint8_t>(key));
    GameStep(side.run);
  }
};

TEST_F(TwoRunsTest, TwoRunsStepIndependently) {
  Side left(1), right(2);
  LayFloor(left, 20, 20, 3);
  LayFloor(right, 60, 15, 5);
  TakeSent();

  // Each key moves the figure of the run it was pressed in, and nothing of
  // the other; what each draws goes to its own output.
  struct Case {
    Side* side;
    char key;
    int leftColumn, rightColumn, leftAmmo, rightAmmo;
  };
  const Case cases[] = {
      {&left, '6', 22, 60, 3, 5},
      {&right, '4', 22, 58, 3, 5},
      {&right, '.', 22, 58, 3, 4},
      {&left, '6', 24, 58, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.side == &left ? "left " : "right ") + c.key);
    RecordingOutput& other = c.side == &left ? right.output : left.output;
    const std::string otherBefore = other.written;
    c.side->output.written.clear();
    Step(*c.side, c.key);
    EXPECT_EQ(left.run.FigureColumn, c.leftColumn);
    EXPECT_EQ(right.run.FigureColumn, c.rightColumn);
    EXPECT_EQ(left.run.Ammo, c.leftAmmo);
    EXPECT_EQ(right.run.Ammo, c.rightAmmo);
    EXPECT_FALSE(c.side->output.written.empty());
    EXPECT_EQ(other.written, otherBefore);
  }
  EXPECT_EQ(left.run.FigureRow, 17);
  EXPECT_EQ(right.run.FigureRow, 12);
  EXPECT_EQ(left.run.Level(), 1);
  EXPECT_EQ(right.run.Level(), 2);
  // Nothing went to the door: the runs drew only into their outputs.
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(TwoRunsTest, AQuietCopyPlaysOnWithoutTouchingItsRun) {
  Side original(1);
  LayFloor(original, 20, 20, 3);
  const std::string drawn = original.output.written;
  SilentPlayOutput silent;
  KillCounts trialKills{};
  LevelRun copy = original.run.QuietCopy(silent, trialKills);
  EXPECT_FALSE(copy.Settings().showMessages);
  for (const char key : {'6', '6', '.'}) {
    fake.PressKey(static_cast<uint8_t>(key));
    GameStep(copy);
  }
  EXPECT_EQ(copy.FigureColumn, 24);
  EXPECT_EQ(copy.Ammo, 2);
  EXPECT_GT(silent.ElapsedMs(), 0u);
  EXPECT_EQ(original.run.FigureColumn, 20);
  EXPECT_EQ(original.run.Ammo, 3);
  EXPECT_EQ(original.output.written, drawn);
  EXPECT_EQ(TakeSent(), "");
}

}  // namespace
