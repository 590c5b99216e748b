/*
 * Gives the league its digests, digest comparison and random secrets over libsodium. Hashing and
 * drawing first pass through Ready, whose static starts the library on the first call, so callers
 * have no start-up order to keep.
 */
#include "league/digest.h"

#include <sodium.h>

namespace league {

namespace {

const unsigned char* Unsigned(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// The library wants its start-up once before any of its functions.
void Ready() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

}  // namespace

Digest HmacSha256(std::string_view key, std::string_view bytes) {
  Ready();
  crypto_auth_hmacsha256_state state;
  Digest digest{};
  // The three-step form is used because it takes a key length; the one-shot call expects a fixed
  // 32-byte key.
  crypto_auth_hmacsha256_init(&state, Unsigned(key), key.size());
  crypto_auth_hmacsha256_update(&state, Unsigned(bytes), bytes.size());
  crypto_auth_hmacsha256_final(&state, digest.data());
  // The state is derived from the key, so it is wiped before the stack is reused.
  sodium_memzero(&state, sizeof state);
  return digest;
}

Digest Sha256(std::string_view bytes) {
  Ready();
  Digest digest{};
  crypto_hash_sha256(digest.data(), Unsigned(bytes), bytes.size());
  return digest;
}

bool SameDigest(const Digest& a, const Digest& b) { return crypto_verify_32(a.data(), b.data()) == 0; }

std::string RandomSecret(std::size_t length) {
  Ready();
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string secret;
  // The minus 1 keeps the closing NUL out of the draw, leaving 62 letters and digits, and the
  // uniform draw favours none of them.
  for (std::size_t i = 0; i < length; ++i) secret += kLetters[randombytes_uniform(sizeof kLetters - 1)];
  return secret;
}

}  // namespace league
