#include "util/name_fold.h"

namespace {

// The small letters above 127 that have a capital in code page 437.
unsigned char CapitalOf(unsigned char c) {
  switch (c) {
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x87: return 0x80;  // ç Ç
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    default: break;
  }
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  return c;
}

}  // namespace

std::string FoldedName(std::string name) {
  for (char& c : name) c = static_cast<char>(CapitalOf(static_cast<unsigned char>(c)));
  return name;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (CapitalOf(static_cast<unsigned char>(a[i])) != CapitalOf(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
