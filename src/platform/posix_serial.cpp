// Placeholder serial device: no port can be opened. Replaced by the POSIX
// serial device.
#include "platform/posix_platform.h"

namespace platform {
namespace {
class NoSerial : public PosixSerialDevice {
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
  int InputDescriptor() const override { return -1; }
};
}  // namespace

std::unique_ptr<PosixSerialDevice> MakeSerialDevice() { return std::make_unique<NoSerial>(); }
}  // namespace platform
