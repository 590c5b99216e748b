/*
 * Makes and checks password hashes through libsodium, holding a HashTurn for the length of each
 * computation; a failed library start yields no hash and no match.
 */
#include "shell/password_hash.h"

#include <sodium.h>

#include <cstdlib>

#include "shell/hash_turns.h"

namespace {

bool SodiumReady() {
  // A repeated sodium_init returns 1, so only a negative result means failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<std::string> HashPassword(const std::string& password) {
  if (!SodiumReady()) return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  const HashTurn turn;
  if (crypto_pwhash_str(hash, password.data(), password.size(), kPasswordHashPasses, kPasswordHashMemory) != 0)
    return std::nullopt;
  return std::string(hash);
}

bool PasswordMatches(const std::string& hash, const std::string& password) {
  if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  const HashTurn turn;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}
