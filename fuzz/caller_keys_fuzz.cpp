// A caller's bytes read as keys, whatever a terminal sends: each key takes
// at most the ESC and the longest sequence the reader follows, waits at most
// the short wait for the rest of a sequence (or a NUL's scan code), and the
// bytes give no more keys than there are bytes.
#include <string>

#include "comm/serial.h"
#include "door/cursor_keys.h"
#include "door/input.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform::FakePlatform& fake = fuzz::Fake();
  fuzz::ResetLowerRooms();
  ComPort = 1;
  fake.serial.Type(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t keys = 0;
  while (ComKeyWaitingFrom(KeySource::Caller)) {
    const std::size_t before = fake.serial.incoming.size();
    const uint64_t startedAt = fake.elapsedMs;
    DoorReadKey();
    FUZZ_CHECK(before - fake.serial.incoming.size() <= 1 + CursorKeySequence::kLongest,
               "a key that took more bytes than a sequence holds");
    FUZZ_CHECK(fake.elapsedMs - startedAt <= 600, "a key that waited longer than a sequence may");
    ++keys;
  }
  FUZZ_CHECK(keys <= size, "more keys than bytes");
  ComPort = 0;
  return 0;
}
