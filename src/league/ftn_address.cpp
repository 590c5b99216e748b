/*
 * Turns address text into numbers and back, and builds flow file, busy flag and packet names from
 * those numbers. Parsing eats one string_view from the front: each helper cuts off what it
 * accepted, the next goes on from there, and leftover text refuses the address.
 */
#include "league/ftn_address.h"

#include <cstdio>

namespace league {

namespace {

constexpr int kMaxNumber = 32767;

// Digits up to one of `ends` (or the end of the text); false without digits.
bool TakeNumber(std::string_view& text, int& value) {
  std::size_t length = 0;
  value = 0;
  while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
    value = value * 10 + (text[length] - '0');
    // Checked after each digit, so the value never passes 327679 and cannot overflow, however long
    // the run of digits.
    if (value > kMaxNumber) return false;
    ++length;
  }
  text.remove_prefix(length);
  // The length cap matters for leading zeros: "00001" is read as 1, "000001" is refused.
  return length > 0 && length <= 5;
}

bool TakeChar(std::string_view& text, char wanted) {
  if (text.empty() || text.front() != wanted) return false;
  text.remove_prefix(1);
  return true;
}

std::string Hex(int value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*x", digits, value);
  return buffer;
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  FtnAddress address;
  if (!TakeNumber(text, address.zone) || address.zone < 1 || !TakeChar(text, ':')) return std::nullopt;
  if (!TakeNumber(text, address.net) || !TakeChar(text, '/')) return std::nullopt;
  if (!TakeNumber(text, address.node)) return std::nullopt;
  // A dot must be followed by a number, so "1:1/1." is refused; without a dot the point stays 0.
  if (TakeChar(text, '.') && !TakeNumber(text, address.point)) return std::nullopt;
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string AddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

std::string FlowFileFor(const std::string& outbound, const FtnAddress& own, const FtnAddress& to) {
  std::string directory = outbound;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (to.zone != own.zone) directory += "." + Hex(to.zone, 3);
  const std::string node = Hex(to.net, 4) + Hex(to.node, 4);
  if (to.point != 0) return directory + "/" + node + ".pnt/" + Hex(to.point, 8) + ".flo";
  return directory + "/" + node + ".flo";
}

// Cuts the last four characters unseen, so the argument must end in ".flo", as FlowFileFor's
// results do.
std::string BusyFileFor(const std::string& flowFile) { return flowFile.substr(0, flowFile.size() - 4) + ".bsy"; }

std::string PacketFileName(const FtnAddress& from, uint64_t sequence) {
  // The longest text needs 73 bytes: four ints of 11, four dashes, 20 digits, the suffix and the
  // NUL.
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%d-%d-%d-%d-%012llu.qlp", from.zone, from.net, from.node, from.point,
                static_cast<unsigned long long>(sequence));
  return buffer;
}

}  // namespace league
