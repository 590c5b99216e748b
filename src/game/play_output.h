// Where the rules of play send what they draw, their pauses and the clock's
// spot on row 23, and where they ask after the caller's line (a key waiting,
// the line drained). The door's output sends to the caller's line and the
// local screen; a silent one, for the trial moves of a search, draws nothing and
// only counts the pauses, so that a trial costs no drawing and no time.
#pragma once

#include <cstdint>
#include <string>

class PlayOutput {
 public:
  virtual ~PlayOutput() = default;
  virtual void Write(const std::string& text) = 0;
  // Screen column and row, 1-based.
  virtual void GotoXY(int column, int row) = 0;
  virtual void Pause(uint32_t ms) = 0;
  // Whether the status line's clock may take row 23's spot (a message there
  // takes it away).
  virtual void ShowRemoteClock(bool shown) = 0;
  // Ends the call now when the caller has gone (the door's DoorCheckCarrier):
  // a jump or a fall is many steps without the game loop's watch between
  // them. A search's silent output has no line to watch.
  virtual void WatchLine() = 0;
  // Whether a key of the caller's waits: the critters let it go first.
  virtual bool KeyWaiting() = 0;
  // Waits until what was sent has left for the caller's line (line pacing);
  // false when there is no line to wait for.
  virtual bool DrainLine() = 0;

  void PutChar(uint8_t ch) { Write(std::string(1, static_cast<char>(ch))); }
  void WriteAt(int column, int row, const std::string& text) {
    GotoXY(column, row);
    Write(text);
  }
};

// The door's screens (both, as DoorWrite sends) and the platform's pauses.
class DoorPlayOutput final : public PlayOutput {
 public:
  void Write(const std::string& text) override;
  void GotoXY(int column, int row) override;
  void Pause(uint32_t ms) override;
  void ShowRemoteClock(bool shown) override;
  void WatchLine() override;
  bool KeyWaiting() override;
  bool DrainLine() override;
};

// Nothing drawn, nothing paused: the pauses are added up instead, as the
// clock of the trial moves.
class SilentPlayOutput final : public PlayOutput {
 public:
  void Write(const std::string&) override {}
  void GotoXY(int, int) override {}
  void Pause(uint32_t ms) override { elapsedMs_ += ms; }
  void ShowRemoteClock(bool) override {}
  void WatchLine() override {}
  bool KeyWaiting() override { return false; }
  bool DrainLine() override { return false; }
  uint64_t ElapsedMs() const { return elapsedMs_; }

 private:
  uint64_t elapsedMs_ = 0;
};
